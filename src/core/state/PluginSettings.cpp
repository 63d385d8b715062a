#include "core/state/PluginSettings.h"

PluginSettings& PluginSettings::getInstance()
{
    static PluginSettings instance;
    return instance;
}

PluginSettings::PluginSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Corvanel";
    options.filenameSuffix = ".xml";
    options.folderName = "Pellomar";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;

    properties.setStorageParameters (options);

    // Opened here rather than at the first read so that JUCE's per-class bookkeeping of the
    // file objects outlives this object when the module unloads (otherwise debug builds
    // report the still-open file as leaked).
    properties.getUserSettings();
}

//==============================================================================
juce::File PluginSettings::getDefaultPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("PELLOMAR PLUGINS/Corvanel/Presets");
}

juce::File PluginSettings::getDefaultIRFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("PELLOMAR PLUGINS/Corvanel/IRs");
}

juce::File PluginSettings::getFactoryDefaultPresetFile()
{
    return getDefaultPresetFolder().getChildFile ("Factory/Default/Default Preset.cvn");
}

//==============================================================================
juce::File PluginSettings::getPresetRootFolder() const  { return readPath (presetRootKey, getDefaultPresetFolder()); }
juce::File PluginSettings::getIRRootFolder() const      { return readPath (irRootKey, getDefaultIRFolder()); }
juce::File PluginSettings::getDefaultPresetFile() const { return readPath (defaultPresetKey, getFactoryDefaultPresetFile()); }

void PluginSettings::setPresetRootFolder (const juce::File& folder) { writeValue (presetRootKey, folder.getFullPathName()); }
void PluginSettings::setIRRootFolder (const juce::File& folder)     { writeValue (irRootKey, folder.getFullPathName()); }
void PluginSettings::setDefaultPresetFile (const juce::File& file)  { writeValue (defaultPresetKey, file.getFullPathName()); }
void PluginSettings::clearDefaultPresetFile()                       { writeValue (defaultPresetKey, {}); }

//==============================================================================
juce::File PluginSettings::readPath (const char* key, const juce::File& fallback) const
{
    if (auto* settings = properties.getUserSettings())
    {
        const auto text = settings->getValue (key, {});

        // The file may have been edited by hand: a relative path would be taken relative to
        // whatever folder the host runs in, so only a full path counts as set.
        if (text.isNotEmpty() && juce::File::isAbsolutePath (text))
            return juce::File (text);
    }

    return fallback;
}

void PluginSettings::writeValue (const char* key, const juce::String& value)
{
    if (auto* settings = properties.getUserSettings())
    {
        settings->setValue (key, value);
        settings->saveIfNeeded(); // on disk now, not after the save delay
    }
}
