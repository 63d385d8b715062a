// Default options of the sanitizer runtimes, read by each runtime at start-up. The *_OPTIONS
// environment variables still override them for a single run.
//
// UBSan and TSan would otherwise report and carry on; here any report that the suppression
// files do not name ends the program with a failure. The suppression files list only reports
// from inside JUCE, each with its reason.

#define CORVANEL_SANITIZER_OPTION extern "C" __attribute__ ((visibility ("default"), used)) const char*

CORVANEL_SANITIZER_OPTION __asan_default_options()
{
    return "detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_odr_violation=2";
}

CORVANEL_SANITIZER_OPTION __lsan_default_options()
{
    return "suppressions=" CORVANEL_LSAN_SUPPRESSIONS;
}

CORVANEL_SANITIZER_OPTION __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:report_error_type=1:suppressions=" CORVANEL_UBSAN_SUPPRESSIONS;
}

CORVANEL_SANITIZER_OPTION __tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1:suppressions=" CORVANEL_TSAN_SUPPRESSIONS;
}
