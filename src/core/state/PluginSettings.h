#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

//==============================================================================
/** The plug-in's own settings (library roots and the default preset), kept in one
    per-user properties file and shared by every effect instance of the module.

    Values are never cached here: every getter reads the properties again, so a change
    made through one instance is seen by all others at their next read. A change of either
    root is also told to every listener (each instance's preset manager) at once.
*/
class PluginSettings
{
public:
    /** The one settings object of the module, created on first use. */
    static PluginSettings& getInstance();

    PluginSettings();
    ~PluginSettings() = default;

    juce::File getPresetRootFolder() const;
    juce::File getIRRootFolder() const;
    juce::File getDefaultPresetFile() const;

    /** Each setter writes the settings file before it returns, and returns whether it could.
        The change is made to the file as it is on disk at that moment (values that another
        process saved meanwhile stay, and are taken here too); a settings file that is a link is
        saved through it. A value that could not be written is not taken: the getters go on
        giving what the file holds, which is what every instance and the next start use. A
        settings file that has been made read-only is left as it is. Message thread. */
    bool setPresetRootFolder (const juce::File& folder);
    bool setIRRootFolder (const juce::File& folder);
    bool setDefaultPresetFile (const juce::File& file);

    /** Makes getDefaultPresetFile() give the factory default preset again. */
    bool clearDefaultPresetFile();

    /** The settings file, for telling the user where settings could not be written. */
    juce::File getSettingsFile() const;

    //==============================================================================
    /** Told on the message thread, after the file holds it, that a root changed. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void pluginSettingsRootsChanged() = 0;
    };

    /** Any thread; a listener removes itself before it goes. */
    void addListener (Listener*);
    void removeListener (Listener*);

    static juce::File getDefaultPresetFolder();
    static juce::File getDefaultIRFolder();
    static juce::File getFactoryDefaultPresetFile();

    static constexpr const char* presetRootKey = "PresetRootFolder";
    static constexpr const char* irRootKey = "IRRootFolder";
    static constexpr const char* defaultPresetKey = "DefaultPresetFile";

private:
    /** The properties as last read or saved; nullptr while the file cannot be read. */
    juce::PropertiesFile* userSettings() const;

    juce::File readPath (const char* key, const juce::File& fallback) const;
    bool writeValue (const char* key, const juce::String& value);

    /** Changes the one key in the file as it is on disk now, under a lock that every process
        saving the settings takes, so values saved by another process stay; the properties then
        hold what the file holds. `rootsChanged`: a root was saved, or either root differs from
        before the call (by what another process saved). */
    bool changeOnDisk (const char* key, const juce::String& value, bool& rootsChanged);
    void tellListenersRootsChanged();
    static bool saveDurably (juce::PropertiesFile&);

    mutable juce::ApplicationProperties properties;
    juce::File settingsFile;
    mutable std::atomic<bool> opened { false };
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;

    JUCE_DECLARE_NON_COPYABLE (PluginSettings)
};
