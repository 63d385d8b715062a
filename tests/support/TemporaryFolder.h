#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

/** A fresh folder under the system's temporary folder, removed with everything in it
    (read-only sub-folders included) when the object goes. */
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder (makeUniqueFolder())
    {
    }

    ~TemporaryFolder()
    {
        for (const auto& dir : folder.findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no))
            ::chmod (dir.getFullPathName().toRawUTF8(), 0755);

        folder.deleteRecursively();
    }

    const juce::File& getFile() const { return folder; }

    /** Made by mkdtemp: ctest runs tests as parallel processes, and a name that is merely free
        when looked at can be taken by another process before it is created. */
    static juce::File makeUniqueFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("corvanel-test-XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (pattern.data()) != nullptr)
            return juce::File (pattern);

        auto fallback = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("corvanel-test-", {}, false);
        fallback.createDirectory();
        return fallback;
    }

    juce::File operator/ (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    /** Writes the bytes to the relative path, creating the folders on the way. */
    juce::File write (const juce::String& relativePath, const juce::MemoryBlock& bytes) const
    {
        const auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.deleteFile();

        if (bytes.isEmpty())
            file.create(); // replaceWithData would delete an empty file
        else
            file.replaceWithData (bytes.getData(), bytes.getSize());

        return file;
    }

    juce::File write (const juce::String& relativePath, const juce::String& text) const
    {
        return write (relativePath, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    /** Every file and folder below, as paths relative to the folder, sorted. */
    juce::StringArray listAll() const
    {
        juce::StringArray paths;

        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            paths.add (entry.getRelativePathFrom (folder));

        paths.sort (false);
        return paths;
    }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};
