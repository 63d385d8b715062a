#pragma once

#include <juce_data_structures/juce_data_structures.h>

//==============================================================================
/** The plug-in's own settings (library roots and the default preset), kept in one
    per-user properties file and shared by every effect instance of the module.

    Values are never cached here: every getter reads the properties again, so a change
    made through one instance is seen by all others at their next read.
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

    /** Each setter writes the settings file before it returns. */
    void setPresetRootFolder (const juce::File& folder);
    void setIRRootFolder (const juce::File& folder);
    void setDefaultPresetFile (const juce::File& file);

    /** Makes getDefaultPresetFile() give the factory default preset again. */
    void clearDefaultPresetFile();

    static juce::File getDefaultPresetFolder();
    static juce::File getDefaultIRFolder();
    static juce::File getFactoryDefaultPresetFile();

    static constexpr const char* presetRootKey = "PresetRootFolder";
    static constexpr const char* irRootKey = "IRRootFolder";
    static constexpr const char* defaultPresetKey = "DefaultPresetFile";

private:
    juce::File readPath (const char* key, const juce::File& fallback) const;
    void writeValue (const char* key, const juce::String& value);

    mutable juce::ApplicationProperties properties;

    JUCE_DECLARE_NON_COPYABLE (PluginSettings)
};
