// FFTW is one shared library for the whole host process: another plug-in (or the host) plans,
// runs and destroys its own transforms on its own threads while the reverb's engines plan
// theirs, and may keep a plan past the last engine, even past the module's own teardown at
// exit. The engines must leave that user's plans and FFTW's process-wide state alone.
//
// Freed FFTW state shows as an invalid read in fftwf_destroy_plan under valgrind only (the
// library is not instrumented), so this program also counts calls of fftwf_cleanup, the one
// call that frees every user's planner state: the plug-in must never make it.
#include "core/dsp/PartitionedConvolution.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <random>
#include <thread>
#include <vector>

namespace
{
std::atomic<int> cleanupCalls { 0 };

/** One transform of another FFTW user: an impulse at sample 1 transforms to exp (-2 pi i k / n). */
struct OtherUsersTransform
{
    explicit OtherUsersTransform (int size)
        : n (size), in (fftwf_alloc_complex ((size_t) size)), out (fftwf_alloc_complex ((size_t) size))
    {
        plan = fftwf_plan_dft_1d (n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    }

    ~OtherUsersTransform()
    {
        fftwf_destroy_plan (plan);
        fftwf_free (in);
        fftwf_free (out);
    }

    /** Runs the plan and tells whether its result is right. */
    bool runsCorrectly()
    {
        for (int i = 0; i < n; ++i)
            in[i][0] = in[i][1] = 0.0f;
        in[1][0] = 1.0f;

        fftwf_execute (plan);

        for (int k = 0; k < n; ++k)
        {
            const auto expected = std::polar (1.0, -2.0 * 3.14159265358979323846 * k / n);
            if (std::abs (out[k][0] - expected.real()) > 1.0e-4 || std::abs (out[k][1] - expected.imag()) > 1.0e-4)
                return false;
        }

        return true;
    }

    int n;
    fftwf_complex* in;
    fftwf_complex* out;
    fftwf_plan plan = nullptr;
};

/** Holds the other user's last plan until the program ends. It is constructed before main, so
    it is destroyed after every static object made later, the engines' plan cache included. */
struct LastPlanAtExit
{
    ~LastPlanAtExit()
    {
        if (transform == nullptr)
            return;

        const auto ran = transform->runsCorrectly();
        transform.reset();

        if (! ran || cleanupCalls.load() != 0)
        {
            std::fprintf (stderr, "Another FFTW user's plan outlived the engines: %s, fftwf_cleanup called %d times\n",
                          ran ? "it still ran" : "it no longer ran correctly", cleanupCalls.load());
            std::_Exit (1);
        }
    }

    std::unique_ptr<OtherUsersTransform> transform;
} lastPlanAtExit;
} // namespace

/** Counts calls, then does what FFTW's own does. */
extern "C" void fftwf_cleanup()
{
    cleanupCalls.fetch_add (1);
    if (auto* real = reinterpret_cast<void (*)()> (dlsym (RTLD_NEXT, "fftwf_cleanup")))
        real();
}

TEST (FftwSharingConcurrency, AnotherUserPlansRunsAndDestroysTransformsBesideTheEnginesAndOutlivesThem)
{
    // The engines make the process's planner safe before their first plan; one made here first.
    std::vector<float> small (100, 0.0f);
    small[0] = 1.0f;
    auto first = std::make_unique<PartitionedConvolution> (small.data(), (int) small.size());

    std::atomic<bool> enginesDone { false };
    std::atomic<int> wrongResults { 0 }, transformsRun { 0 };

    std::thread otherUser ([&]
    {
        const int sizes[] = { 64, 96, 128, 256, 1000, 1024, 4096, 16384 };

        for (int round = 0; ! enginesDone.load() || round < 2; ++round)
            for (const auto size : sizes)
            {
                OtherUsersTransform transform (size);
                if (! transform.runsCorrectly())
                    wrongResults.fetch_add (1);
                transformsRun.fetch_add (1);
            }
    });

    // Responses of every stage layout load (and plan) meanwhile; each must still convolve.
    std::mt19937 random (25);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);

    for (const auto length : { 300, 5000, 20000, 70000, 140000 })
    {
        std::vector<float> response ((size_t) length);
        for (auto& x : response)
            x = uniform (random);

        PartitionedConvolution engine (response.data(), length, length % 2 == 0);
        std::vector<float> impulse ((size_t) length, 0.0f), out ((size_t) length);
        impulse[0] = 1.0f;
        engine.process (impulse.data(), out.data(), length);

        auto worst = 0.0f;
        for (size_t i = 0; i < response.size(); ++i)
            worst = std::max (worst, std::abs (out[i] - response[i]));
        EXPECT_LT (worst, 1.0e-4f) << "response of " << length;
    }

    first.reset();
    enginesDone = true;
    otherUser.join();

    EXPECT_EQ (wrongResults.load(), 0) << "of " << transformsRun.load();

    // The other user keeps one plan after every engine is gone, to the end of the program.
    lastPlanAtExit.transform = std::make_unique<OtherUsersTransform> (512);
    EXPECT_TRUE (lastPlanAtExit.transform->runsCorrectly());
}
