#include "core/state/PresetManager.h"
#include "core/state/DurableFile.h"
#include "core/state/PluginSettings.h"
#include "core/state/RegularFile.h"
#include "core/state/Utf8.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace
{
const juce::String factoryBank { "Factory" };
const juce::String userBank { "User" };
const juce::String presetExtension { ".cvn" };

/** Byte-for-byte comparison of two files, read in pieces. */
bool haveSameContent (const juce::File& a, const juce::File& b)
{
    if (a.getSize() != b.getSize())
        return false;

    // A pipe or a device under a library name is never waited on.
    const auto inA = regularfile::openForReading (a), inB = regularfile::openForReading (b);

    if (inA == nullptr || inB == nullptr)
        return false;

    juce::HeapBlock<char> bufferA (1 << 16), bufferB (1 << 16);

    for (;;)
    {
        const auto readA = inA->read (bufferA.get(), 1 << 16);
        const auto readB = inB->read (bufferB.get(), 1 << 16);

        if (readA != readB || std::memcmp (bufferA.get(), bufferB.get(), (size_t) juce::jmax (0, readA)) != 0)
            return false;

        if (readA <= 0)
            return true;
    }
}

//==============================================================================
/** Reads JUCE's binary value-tree stream from memory, as ValueTree::readFromStream does,
    but trusts nothing in it: every count and size is checked against the bytes that are
    actually left, nesting and the number of items are capped, and a stream that ends early,
    carries trailing bytes or holds malformed text is refused as a whole. JUCE's own reader
    would reserve whatever child count a file claims and accept a truncated tree.
*/
class BoundedTreeReader
{
public:
    BoundedTreeReader (const void* bytes, size_t numBytes)
        : data (static_cast<const juce::uint8*> (bytes)), limit (numBytes), size (numBytes)
    {
    }

    juce::ValueTree readDocument()
    {
        juce::ValueTree tree;

        if (! readTree (tree, 0) || pos != size)
            return {};

        return tree;
    }

private:
    // A preset is a root with one child per parameter; these leave ample room for more.
    static constexpr int maxDepth = 32;
    static constexpr int maxItems = 1 << 16;

    // Markers of juce::var's stream format.
    enum Marker : juce::uint8
    {
        markerInt = 1,
        markerBoolTrue = 2,
        markerBoolFalse = 3,
        markerDouble = 4,
        markerString = 5,
        markerInt64 = 6,
        markerArray = 7,
        markerBinary = 8
    };

    const juce::uint8* data;
    size_t limit; // end of the region being read (a var's payload while inside one)
    const size_t size;
    size_t pos = 0;
    int itemsLeft = maxItems;

    size_t remaining() const { return limit - pos; }

    bool takeItem() { return --itemsLeft >= 0; }

    bool readByte (juce::uint8& result)
    {
        if (remaining() < 1)
            return false;

        result = data[pos++];
        return true;
    }

    /** A non-negative count in OutputStream::writeCompressedInt's format, refused when that
        many items of at least minBytesPerItem could not fit in what is left. */
    bool readCount (int& result, size_t minBytesPerItem)
    {
        juce::uint8 header = 0;

        if (! readByte (header))
            return false;

        if (header == 0)
        {
            result = 0;
            return true;
        }

        const size_t numBytes = header & 0x7f;

        if ((header & 0x80) != 0 || numBytes > 4 || numBytes > remaining())
            return false;

        juce::uint32 value = 0;

        for (size_t i = 0; i < numBytes; ++i)
            value |= (juce::uint32) data[pos + i] << (8 * i);

        pos += numBytes;

        if (value > (juce::uint32) INT_MAX || (size_t) value > remaining() / minBytesPerItem)
            return false;

        result = (int) value;
        return true;
    }

    static bool makeText (const juce::uint8* start, size_t numBytes, juce::String& result)
    {
        const auto* text = reinterpret_cast<const char*> (start);

        if (! utf8::isWellFormed (text, numBytes))
            return false;

        result = juce::String::fromUTF8 (text, (int) numBytes);
        return true;
    }

    /** A zero-terminated UTF-8 string. */
    bool readString (juce::String& result)
    {
        const auto* start = data + pos;
        const auto* end = static_cast<const juce::uint8*> (std::memchr (start, 0, remaining()));

        if (end == nullptr)
            return false;

        const auto numBytes = (size_t) (end - start);
        pos += numBytes + 1;
        return makeText (start, numBytes, result);
    }

    bool readVar (juce::var& result, int depth)
    {
        if (depth > maxDepth)
            return false;

        int numBytes = 0;

        if (! readCount (numBytes, 1))
            return false;

        if (numBytes == 0)
        {
            result = juce::var();
            return true;
        }

        const auto end = pos + (size_t) numBytes;
        juce::uint8 marker = 0;
        readByte (marker);
        const auto* payload = data + pos;
        const auto payloadSize = end - pos;

        switch (marker)
        {
            case markerInt:
                if (payloadSize != 4)
                    return false;
                result = (int) juce::ByteOrder::littleEndianInt (payload);
                break;

            case markerInt64:
                if (payloadSize != 8)
                    return false;
                result = (juce::int64) juce::ByteOrder::littleEndianInt64 (payload);
                break;

            case markerDouble:
            {
                if (payloadSize != 8)
                    return false;
                const auto bits = juce::ByteOrder::littleEndianInt64 (payload);
                double value = 0;
                std::memcpy (&value, &bits, sizeof (value));
                result = value;
                break;
            }

            case markerBoolTrue:
            case markerBoolFalse:
                if (payloadSize != 0)
                    return false;
                result = (marker == markerBoolTrue);
                break;

            case markerString:
            {
                // Written with its terminating zero; the text ends at the first zero.
                if (payloadSize == 0 || payload[payloadSize - 1] != 0)
                    return false;

                juce::String text;
                if (! makeText (payload, std::strlen (reinterpret_cast<const char*> (payload)), text))
                    return false;
                result = text;
                break;
            }

            case markerBinary:
                result = juce::MemoryBlock (payload, payloadSize);
                break;

            case markerArray:
            {
                const auto outerLimit = limit;
                limit = end;

                int count = 0;
                if (! readCount (count, 1))
                    return false;

                juce::Array<juce::var> items;

                for (int i = 0; i < count; ++i)
                {
                    juce::var item;

                    if (! takeItem() || ! readVar (item, depth + 1))
                        return false;

                    items.add (item);
                }

                if (pos != end)
                    return false;

                limit = outerLimit;
                result = items;
                break;
            }

            default:
                // Unknown kinds of value are skipped, as JUCE's reader does.
                result = juce::var();
                break;
        }

        pos = end;
        return true;
    }

    bool readTree (juce::ValueTree& result, int depth)
    {
        if (depth > maxDepth || ! takeItem())
            return false;

        juce::String type;

        if (! readString (type) || type.isEmpty())
            return false;

        juce::ValueTree tree { juce::Identifier (type) };

        // A property takes at least a one-character name with its zero and a one-byte value.
        int numProperties = 0;
        if (! readCount (numProperties, 3))
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            juce::String name;
            juce::var value;

            if (! takeItem() || ! readString (name) || name.isEmpty() || ! readVar (value, depth + 1))
                return false;

            tree.setProperty (juce::Identifier (name), value, nullptr);
        }

        // A child takes at least a one-character type with its zero and two one-byte counts.
        int numChildren = 0;
        if (! readCount (numChildren, 4))
            return false;

        for (int i = 0; i < numChildren; ++i)
        {
            juce::ValueTree child;

            if (! readTree (child, depth + 1))
                return false;

            tree.appendChild (child, nullptr);
        }

        result = tree;
        return true;
    }
};

//==============================================================================
/** Writes the tree over the target only once every byte is on the disk, so a failed save or a
    power cut leaves an existing file untouched. */
bool writeTreeReplacing (const juce::ValueTree& tree, const juce::File& target)
{
    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);

    // Hidden and without the preset extension, so neither a scan nor an interrupted save
    // shows it as a preset.
    return durablefile::replaceWithBytes (target, bytes.getData(), bytes.getDataSize(), ".saving");
}
} // namespace

//==============================================================================
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : apvts (state),
      presetRoot (PluginSettings::getInstance().getPresetRootFolder())
{
    PluginSettings::getInstance().addListener (this);
}

PresetManager::~PresetManager()
{
    PluginSettings::getInstance().removeListener (this);
}

bool PresetManager::isSafeName (const juce::String& name)
{
    return name.isNotEmpty()
        && ! name.containsOnly (".")
        && ! name.containsAnyOf ("/\\:")
        && ! name.startsWithChar ('~');
}

//==============================================================================
void PresetManager::ensureFolderStructure()
{
    ensurePresetFolderStructure();
    ensureIRFolderStructure();
}

void PresetManager::ensurePresetFolderStructure()
{
    if (! presetRoot.exists())
        presetRoot.createDirectory();

    const auto factory = presetRoot.getChildFile (factoryBank);
    if (! factory.exists())
        factory.createDirectory();

    const auto user = presetRoot.getChildFile (userBank);
    if (! user.exists())
        user.createDirectory();

    user.getChildFile ("Init").createDirectory();
}

void PresetManager::ensureIRFolderStructure()
{
    const auto irRoot = getIRRoot();

    for (const auto& folder : { irRoot, irRoot.getChildFile (factoryBank), irRoot.getChildFile (userBank) })
        if (! folder.exists())
            folder.createDirectory();
}

void PresetManager::refreshPaths()
{
    presetRoot = PluginSettings::getInstance().getPresetRootFolder();

    ensureFolderStructure();
    scanPresets();
}

void PresetManager::pluginSettingsRootsChanged()
{
    presetRoot = PluginSettings::getInstance().getPresetRootFolder();

    // Folders go only into roots that exist: a root that is missing stays missing, so the
    // preset bar can say so and offer to create it.
    if (presetRoot.isDirectory())
        ensurePresetFolderStructure();

    if (getIRRoot().isDirectory())
        ensureIRFolderStructure();

    scanPresets();
}

bool PresetManager::isPresetRootValid() const
{
    return presetRoot.getFullPathName().isNotEmpty() && presetRoot.isDirectory();
}

//==============================================================================
void PresetManager::scanPresets()
{
    presetMap.clear();

    if (! isPresetRootValid())
        return;

    for (const auto& bank : getBanks())
    {
        const auto bankFolder = presetRoot.getChildFile (bank);

        if (! bankFolder.isDirectory())
            continue;

        for (const auto& categoryFolder : bankFolder.findChildFiles (juce::File::findDirectories, false, "*"))
        {
            // Entries that could not be loaded back by name are not offered.
            const auto category = categoryFolder.getFileName();

            if (! isSafeName (category))
                continue;

            std::vector<juce::String> names;

            for (const auto& file : categoryFolder.findChildFiles (juce::File::findFiles, false, "*" + presetExtension))
            {
                const auto name = file.getFileNameWithoutExtension();

                if (isSafeName (name))
                    names.push_back (name);
            }

            presetMap[bank][category] = std::move (names);
        }
    }

    if (onPresetsScanned)
        onPresetsScanned();
}

juce::StringArray PresetManager::getBanks() const
{
    return { factoryBank, userBank };
}

juce::StringArray PresetManager::getCategories (const juce::String& bank) const
{
    juce::StringArray result;

    if (const auto found = presetMap.find (bank); found != presetMap.end())
        for (const auto& entry : found->second)
            result.add (entry.first);

    return result;
}

juce::StringArray PresetManager::getPresetNames (const juce::String& bank, const juce::String& category) const
{
    juce::StringArray result;

    if (const auto found = presetMap.find (bank); found != presetMap.end())
        if (const auto names = found->second.find (category); names != found->second.end())
            for (const auto& name : names->second)
                result.add (name);

    return result;
}

juce::File PresetManager::getPresetFile (const juce::String& bank, const juce::String& category, const juce::String& name) const
{
    if (! isSafeName (bank) || ! isSafeName (category) || ! isSafeName (name))
        return {};

    return presetRoot.getChildFile (bank).getChildFile (category).getChildFile (name + presetExtension);
}

juce::StringArray PresetManager::getUserCategories() const
{
    juce::StringArray result;
    const auto userFolder = presetRoot.getChildFile (userBank);

    if (userFolder.isDirectory())
        for (const auto& folder : userFolder.findChildFiles (juce::File::findDirectories, false, "*"))
            if (isSafeName (folder.getFileName()))
                result.add (folder.getFileName());

    if (result.isEmpty())
        result.add ("General");

    return result;
}

//==============================================================================
juce::ValueTree PresetManager::readPresetTree (const juce::File& file)
{
    // Only a regular file is opened: a pipe in the library would never answer.
    juce::MemoryBlock bytes;

    if (! regularfile::readAll (file, maxPresetFileBytes, bytes) || bytes.isEmpty())
        return {};

    return BoundedTreeReader (bytes.getData(), bytes.getSize()).readDocument();
}

void PresetManager::removeValuesThatAreNotNumbers (juce::ValueTree& state)
{
    static const juce::Identifier parameterType { "PARAM" }, valueProperty { "value" };

    for (auto child : state)
        if (child.hasType (parameterType) && child.hasProperty (valueProperty)
            && std::isnan ((float) child.getProperty (valueProperty)))
            child.removeProperty (valueProperty, nullptr);
}

bool PresetManager::loadPresetFromFile (const juce::File& file)
{
    auto tree = readPresetTree (file);

    if (! tree.isValid() || ! tree.hasType (apvts.state.getType()))
        return false;

    removeValuesThatAreNotNumbers (tree);

    apvts.replaceState (tree);

    if (onPresetLoaded)
        onPresetLoaded();

    return true;
}

void PresetManager::loadPreset (const juce::String& bank, const juce::String& category, const juce::String& name)
{
    const auto file = getPresetFile (bank, category, name);

    if (file == juce::File())
        return;

    currentBank = bank;
    loadPresetFromFile (file);
}

bool PresetManager::savePreset (const juce::String& category, const juce::String& name)
{
    if (! isSafeName (category) || ! isSafeName (name) || presetRoot.getFullPathName().isEmpty())
        return false;

    const auto userFolder = presetRoot.getChildFile (userBank);
    if (! userFolder.exists())
        userFolder.createDirectory();

    const auto categoryFolder = userFolder.getChildFile (category);
    if (! categoryFolder.exists())
        categoryFolder.createDirectory();

    // copyState first moves the latest parameter values into the tree; JUCE otherwise
    // copies them there only on its timer.
    const bool written = categoryFolder.isDirectory()
                      && writeTreeReplacing (apvts.copyState(), categoryFolder.getChildFile (name + presetExtension));

    scanPresets();
    return written;
}

bool PresetManager::saveIRToUserLibrary (const juce::File& irFile)
{
    if (irFile.getFullPathName().isEmpty() || ! irFile.existsAsFile() || ! isSafeName (irFile.getFileName()))
        return false;

    ensureIRFolderStructure();

    const auto target = getIRRoot().getChildFile (userBank).getChildFile (irFile.getFileName());

    // A file of that name counts as the copy, whether it was there before or another process
    // made it while this one copied.
    return copyIntoUserIRFolder (irFile, target) != durablefile::Placement::failed && target.existsAsFile();
}

juce::File PresetManager::addIRToLibrary (const juce::File& irFile)
{
    if (irFile.getFullPathName().isEmpty() || ! irFile.existsAsFile() || ! isSafeName (irFile.getFileName()))
        return {};

    const auto irRoot = getIRRoot();
    const auto userFolder = irRoot.getChildFile (userBank);
    const auto folder = irFile.getParentDirectory();

    if (folder == userFolder || folder == irRoot.getChildFile (factoryBank))
        return irFile;

    ensureIRFolderStructure();

    const auto stem = irFile.getFileNameWithoutExtension();
    const auto extension = irFile.getFileExtension();

    // The stored name is all a project keeps, so a library file of that name that holds
    // something else is never replaced: the copy takes the first free "name (n)" instead, and
    // choosing the same file again finds the copy made the first time. A name another process
    // takes while this one copies is looked at just like one taken before.
    for (int n = 1; n <= maxIRNameSuffix; ++n)
    {
        const auto candidate = userFolder.getChildFile (n == 1 ? irFile.getFileName()
                                                               : stem + " (" + juce::String (n) + ")" + extension);

        switch (copyIntoUserIRFolder (irFile, candidate))
        {
            case durablefile::Placement::made:      return candidate;
            case durablefile::Placement::failed:    return {};
            case durablefile::Placement::nameTaken: break;
        }

        if (candidate.existsAsFile() && haveSameContent (irFile, candidate))
            return candidate;
    }

    return {};
}

durablefile::Placement PresetManager::copyIntoUserIRFolder (const juce::File& irFile, const juce::File& target)
{
    if (target.exists())
        return durablefile::Placement::nameTaken; // no copy needed to learn that

    if (! target.getParentDirectory().isDirectory())
        return durablefile::Placement::failed;

    // Hidden and without a response's extension, so no scan lists a copy in progress. Each call
    // copies through a file of its own and the copy is named only if the name is still free:
    // another process adding a response at the same moment can neither write into this copy nor
    // have its own file replaced by it.
    return durablefile::copyAsNewFile (irFile, target, ".copying");
}
