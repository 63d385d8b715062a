// Test entry point: points HOME at a fresh temporary folder before JUCE reads it, so that
// the settings file and the documents folder of the tests never touch the user's own.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
std::string makeTemporaryHome()
{
    char pattern[] = "/tmp/corvanel-test-home-XXXXXX";
    const char* dir = mkdtemp (pattern);
    return dir != nullptr ? std::string (dir) : std::string ("/tmp");
}

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

int main (int argc, char** argv)
{
    const auto home = makeTemporaryHome();
    setenv ("HOME", home.c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    const int result = RUN_ALL_TESTS();

    juce::File (home).deleteRecursively();
    return result;
}
