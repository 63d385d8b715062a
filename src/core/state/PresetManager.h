#pragma once

#include "core/state/DurableFile.h"
#include "core/state/PluginSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <vector>

//==============================================================================
/** The preset library on disk: its two roots (presets and impulse responses), the
    bank / category / name list, loading preset files into the parameter state and
    saving the state as user presets.

    Layout: presetRoot/"Factory"|"User"/category/name.cvn and irRoot/"Factory"|"User"/file.
    Every failure is silent; nothing here shows anything to the user.

    The roots belong to the module's shared settings: when either changes (on any instance's
    settings page) every preset manager takes both again, creates the library's folders inside
    a root folder that exists (a missing root is left for the user to create) and rescans.
    The IR root is read from the settings at each use, as the processor's look-up of a stored
    response name does, so the two can never disagree.
*/
class PresetManager : private PluginSettings::Listener
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& state);
    ~PresetManager() override;

    void ensureFolderStructure();
    void ensureIRFolderStructure();

    /** Rebuilds the bank / category / name list; calls onPresetsScanned when the root is valid. */
    void scanPresets();

    /** Replaces the parameter state with the preset in the file; calls onPresetLoaded on success.
        A file that is unreadable, malformed or holds another kind of tree changes nothing.
        Returns whether the preset was loaded. */
    bool loadPresetFromFile (const juce::File& file);

    /** Takes the preset root from the settings again (the IR root is always read from them),
        creates the library's folders at both roots and rescans. */
    void refreshPaths();

    bool isPresetRootValid() const;

    juce::StringArray getBanks() const;
    juce::StringArray getCategories (const juce::String& bank) const;
    juce::StringArray getPresetNames (const juce::String& bank, const juce::String& category) const;

    /** The preset's file, or an empty juce::File when a name could leave its folder. */
    juce::File getPresetFile (const juce::String& bank, const juce::String& category, const juce::String& name) const;

    void loadPreset (const juce::String& bank, const juce::String& category, const juce::String& name);

    juce::StringArray getUserCategories() const;

    /** Writes the current parameter state as presetRoot/"User"/category/name.cvn.
        Returns true only when the complete file is in place; on failure an existing preset
        of that name is left as it was. */
    bool savePreset (const juce::String& category, const juce::String& name);

    /** Copies an impulse-response file into irRoot/"User"; true when it is there afterwards. */
    bool saveIRToUserLibrary (const juce::File& irFile);

    /** The library file that names an impulse response chosen anywhere, so that its name finds
        it again: the file itself when it lies directly in irRoot/"Factory" or "User"; otherwise
        its copy in irRoot/"User" under the file's name, or under the first free "name (n)"
        when a different file holds that name (an identical file already there is reused).
        An empty juce::File when the file is unusable or no copy could be made. */
    juce::File addIRToLibrary (const juce::File& irFile);

    /** How far "name (n)" counts before a copy is given up. */
    static constexpr int maxIRNameSuffix = 999;

    /** True for a name that stays inside the folder it is joined to: not empty, not made of
        dots only, no path separator or drive colon, no leading "~". */
    static bool isSafeName (const juce::String& name);

    /** Reads a preset file's tree, or an invalid tree when the file is not a complete,
        well-formed value-tree stream within the size limits below. */
    static juce::ValueTree readPresetTree (const juce::File& file);

    /** Removes every stored parameter value that reads as NaN, so that the parameter takes its
        default when the tree replaces the state: JUCE would pass NaN on to the parameter, where
        the host and the engine would see it. Used for presets and for host state alike. */
    static void removeValuesThatAreNotNumbers (juce::ValueTree& state);

    /** Larger files are not presets (a full preset is a few tens of kilobytes). */
    static constexpr juce::int64 maxPresetFileBytes = 1 << 20;

    juce::File getPresetRoot() const { return presetRoot; }
    juce::File getIRRoot() const     { return PluginSettings::getInstance().getIRRootFolder(); }

    std::function<void()> onPresetsScanned;
    std::function<void()> onPresetLoaded;

private:
    /** The one copy routine of the IR library: into a new file of irRoot/"User", never over one.
        A name taken before or while copying is reported as taken, for the caller to look at. */
    durablefile::Placement copyIntoUserIRFolder (const juce::File& irFile, const juce::File& target);

    void pluginSettingsRootsChanged() override;
    void ensurePresetFolderStructure();

    juce::AudioProcessorValueTreeState& apvts;
    juce::File presetRoot;

public:
    /** Bank of the last preset chosen from the library list ("Factory" or "User"); empty
        until then. Loading from an arbitrary file leaves it as it is. */
    juce::String currentBank;

private:
    /** Bank, then category, then the preset names in folder-listing order. */
    std::map<juce::String, std::map<juce::String, std::vector<juce::String>>> presetMap;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
