#pragma once

#include <memory>
#include <juce_data_structures/juce_data_structures.h>

#include "framework/SettingsFile.h"

namespace brivota::test
{

/** A real settings file, opened as the program opens its own, in a folder of its own that is
    removed afterwards. */
class TemporarySettings
{
public:
    TemporarySettings()
    {
        folder.createDirectory();
        properties.setStorageParameters (SettingsFile::makeOptions (folder));
    }

    ~TemporarySettings()
    {
        properties.closeFiles();
        folder.deleteRecursively();
    }

    juce::PropertiesFile& user() { return *properties.getUserSettings(); }
    juce::File getFile() { return user().getFile(); }

    /** The element stored under the key in the file on disk (not in memory); null when absent. */
    std::unique_ptr<juce::XmlElement> savedXml (const juce::String& key)
    {
        if (auto file = juce::parseXML (getFile()))
            for (auto* v : file->getChildWithTagNameIterator ("VALUE"))
                if (v->getStringAttribute ("name") == key && v->getFirstChildElement() != nullptr)
                    return std::make_unique<juce::XmlElement> (*v->getFirstChildElement());
        return nullptr;
    }

    /** From now on the file cannot be written: a folder takes its place. */
    void preventWriting()
    {
        getFile().deleteFile();
        getFile().createDirectory();
    }

    juce::File folder { juce::File::createTempFile ("settings-test") };
    juce::ApplicationProperties properties;
};

} // namespace brivota::test
