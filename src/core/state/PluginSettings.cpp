#include "core/state/PluginSettings.h"
#include "core/state/DurableFile.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <unistd.h>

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

bool PluginSettings::setPresetRootFolder (const juce::File& folder) { return writeRoot (presetRootKey, folder); }
bool PluginSettings::setIRRootFolder (const juce::File& folder)     { return writeRoot (irRootKey, folder); }
bool PluginSettings::setDefaultPresetFile (const juce::File& file)  { return writeValue (defaultPresetKey, file.getFullPathName()); }
bool PluginSettings::clearDefaultPresetFile()                       { return writeValue (defaultPresetKey, {}); }

juce::File PluginSettings::getSettingsFile() const
{
    if (auto* settings = properties.getUserSettings())
        return settings->getFile();

    return {};
}

void PluginSettings::addListener (Listener* listener)    { listeners.add (listener); }
void PluginSettings::removeListener (Listener* listener) { listeners.remove (listener); }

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

bool PluginSettings::writeRoot (const char* key, const juce::File& folder)
{
    if (! writeValue (key, folder.getFullPathName()))
        return false;

    // Every instance's preset manager takes the new root, not only the one whose page set it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        listeners.call ([] (Listener& l) { l.pluginSettingsRootsChanged(); });
    else
        juce::MessageManager::callAsync ([this] { listeners.call ([] (Listener& l) { l.pluginSettingsRootsChanged(); }); });

    return true;
}

bool PluginSettings::writeValue (const char* key, const juce::String& value)
{
    auto* settings = properties.getUserSettings();

    if (settings == nullptr)
        return false;

    const auto hadValue = settings->containsKey (key);
    const auto previous = settings->getValue (key);

    settings->setValue (key, value);

    // On disk now, not after the save delay. A value that could not be written is taken back,
    // so no one goes on using a setting that the next start will not have.
    const auto saved = saveDurably (*settings);

    if (! saved)
    {
        if (hadValue)
            settings->setValue (key, previous);
        else
            settings->removeValue (key);
    }

    settings->setNeedsToBeSaved (false); // the file holds exactly what is in memory now
    return saved;
}

bool PluginSettings::saveDurably (juce::PropertiesFile& settings)
{
    const auto file = settings.getFile();

    if (file == juce::File() || ! file.getParentDirectory().createDirectory())
        return false;

    // A file the user made read-only keeps its values (a rename would replace it regardless).
    if (file.exists())
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);

        if (fd < 0)
            return false;

        ::close (fd);
    }

    // The same document as JUCE's own XML save, flushed to disk before it replaces the old file.
    const auto xml = settings.createXml ("PROPERTIES");
    const auto text = xml->toString();
    return durablefile::replaceWithBytes (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), ".settings");
}
