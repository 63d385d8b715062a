#include "core/state/PluginSettings.h"
#include "core/state/DurableFile.h"
#include "core/state/RegularFile.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    settingsFile = options.getDefaultFile();

    // Opened here rather than at the first read so that JUCE's per-class bookkeeping of the
    // file objects outlives this object when the module unloads (otherwise debug builds
    // report the still-open file as leaked).
    userSettings();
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

bool PluginSettings::setPresetRootFolder (const juce::File& folder) { return writeValue (presetRootKey, folder.getFullPathName()); }
bool PluginSettings::setIRRootFolder (const juce::File& folder)     { return writeValue (irRootKey, folder.getFullPathName()); }
bool PluginSettings::setDefaultPresetFile (const juce::File& file)  { return writeValue (defaultPresetKey, file.getFullPathName()); }
bool PluginSettings::clearDefaultPresetFile()                       { return writeValue (defaultPresetKey, {}); }

juce::File PluginSettings::getSettingsFile() const { return settingsFile; }

void PluginSettings::addListener (Listener* listener)    { listeners.add (listener); }
void PluginSettings::removeListener (Listener* listener) { listeners.remove (listener); }

//==============================================================================
juce::PropertiesFile* PluginSettings::userSettings() const
{
    // JUCE reads the file as it opens it, through a blocking open: a pipe in the file's place
    // would never return. Such a file counts as one that cannot be read (the defaults are used,
    // nothing can be saved) until it is gone.
    if (! opened)
    {
        if (! regularfile::isAbsentOrRegular (settingsFile))
            return nullptr;

        opened = true;
    }

    return properties.getUserSettings();
}

juce::File PluginSettings::readPath (const char* key, const juce::File& fallback) const
{
    if (auto* settings = userSettings())
    {
        const auto text = settings->getValue (key, {});

        // The file may have been edited by hand: a relative path would be taken relative to
        // whatever folder the host runs in, so only a full path counts as set.
        if (text.isNotEmpty() && juce::File::isAbsolutePath (text))
            return juce::File (text);
    }

    return fallback;
}

bool PluginSettings::writeValue (const char* key, const juce::String& value)
{
    bool rootsChanged = false;
    const auto saved = changeOnDisk (key, value, rootsChanged);

    // Every instance's preset manager takes a new root, whether set here or by another process.
    if (rootsChanged)
        tellListenersRootsChanged();

    return saved;
}

void PluginSettings::tellListenersRootsChanged()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        listeners.call ([] (Listener& l) { l.pluginSettingsRootsChanged(); });
    else
        juce::MessageManager::callAsync ([this] { listeners.call ([] (Listener& l) { l.pluginSettingsRootsChanged(); }); });
}

namespace
{
/** An exclusive lock on a file beside the settings file that every process saving the settings
    takes for its read-change-write, so two hosts never save over each other's values. The
    settings file itself cannot carry the lock: each save replaces it with a new file. */
class SettingsFileLock
{
public:
    explicit SettingsFileLock (const juce::File& settingsFile)
    {
        const auto lockFile = settingsFile.getSiblingFile ("." + settingsFile.getFileName() + ".lock");
        fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0644);

        struct stat info {};

        if (fd >= 0 && (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode)))
            release();

        // Another process holds it only for the few milliseconds of its own save; one that
        // hangs while it holds it costs this save, never the host.
        for (int waited = 0; fd >= 0 && ! locked; waited += pollMs)
        {
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
                locked = true;
            else if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= maxWaitMs)
                release();
            else
                juce::Thread::sleep (pollMs);
        }
    }

    ~SettingsFileLock() { release(); }

    bool isLocked() const { return locked; }

private:
    static constexpr int pollMs = 2, maxWaitMs = 2000;

    void release()
    {
        if (fd >= 0)
            ::close (fd); // also lets go of the lock
        fd = -1;
        locked = false;
    }

    int fd = -1;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};

constexpr juce::int64 maxSettingsFileBytes = 1 << 20; // three paths take a few hundred bytes

enum class DiskContent { absent, read, unreadable, malformed };

/** The values in the settings file as it is on disk now, read as JUCE's XML properties file is. */
DiskContent readValuesOnDisk (const juce::File& file, juce::StringPairArray& values)
{
    if (! file.exists())
        return DiskContent::absent;

    juce::MemoryBlock bytes;

    if (! regularfile::readAll (file, maxSettingsFileBytes, bytes))
        return DiskContent::unreadable;

    const auto document = juce::parseXMLIfTagMatches (bytes.toString(), "PROPERTIES");

    if (document == nullptr)
        return DiskContent::malformed;

    for (auto* e : document->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = e->getStringAttribute ("name");

        if (name.isNotEmpty())
            values.set (name, e->getFirstChildElement() != nullptr
                                  ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                  : e->getStringAttribute ("val"));
    }

    return DiskContent::read;
}
} // namespace

bool PluginSettings::changeOnDisk (const char* key, const juce::String& value, bool& rootsChanged)
{
    auto* settings = userSettings();

    if (settings == nullptr || settingsFile == juce::File() || ! settingsFile.getParentDirectory().createDirectory())
        return false;

    const SettingsFileLock lock (settingsFile);

    if (! lock.isLocked())
        return false;

    const auto presetRootBefore = getPresetRootFolder();
    const auto irRootBefore = getIRRootFolder();

    // What other processes saved since this one read the file stays: the change is made to the
    // file as it is now, one key only. A file that is there but cannot be read is not replaced
    // (its values would be lost); one that reads but is not a settings file is, as before.
    juce::StringPairArray onDisk;

    switch (readValuesOnDisk (settingsFile, onDisk))
    {
        case DiskContent::unreadable: return false;
        case DiskContent::malformed:  break;
        case DiskContent::absent:
        case DiskContent::read:
        {
            const juce::ScopedLock sl (settings->getLock()); // getters take it too
            settings->getAllProperties() = onDisk;
            break;
        }
    }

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

    // A root saved here counts even when it names the same folder again: choosing it rescans, as
    // it always has.
    const auto savedARoot = saved && (juce::String (key) == presetRootKey || juce::String (key) == irRootKey);
    rootsChanged = savedARoot || getPresetRootFolder() != presetRootBefore || getIRRootFolder() != irRootBefore;
    return saved;
}

namespace
{
/** The file a settings file that is a symbolic link finally names (kept in a folder of the
    user's own configuration files, say), so a save replaces that file and the link stays. */
juce::File followLinks (juce::File file)
{
    for (int depth = 0; depth < 40 && file.isSymbolicLink(); ++depth)
        file = file.getLinkedTarget();

    return file;
}
} // namespace

bool PluginSettings::saveDurably (juce::PropertiesFile& settings)
{
    const auto file = followLinks (settings.getFile());

    if (file == juce::File() || ! file.getParentDirectory().isDirectory())
        return false;

    // A file the user made read-only keeps its values (a rename would replace it regardless).
    // O_NONBLOCK: opening a pipe for writing would otherwise wait for a reader.
    if (file.exists())
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

        if (fd < 0)
            return false;

        ::close (fd);
    }

    // The same document as JUCE's own XML save, flushed to disk before it replaces the old file.
    const auto xml = settings.createXml ("PROPERTIES");
    const auto text = xml->toString();
    return durablefile::replaceWithBytes (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), ".settings");
}
