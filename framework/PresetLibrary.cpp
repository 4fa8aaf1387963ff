#include "framework/PresetLibrary.h"

namespace brivota
{

PresetLibrary::PresetLibrary (juce::ApplicationProperties* s, const Format& f)
    : settings (s), format (f)
{
}

juce::String PresetLibrary::describeUnreadable (const juce::String& why) const
{
    return "The preset library (\"" + juce::String (format.key.name) + "\" in the settings file) cannot be read: " + why
         + ".\nIt is left as it is and no preset is written into it until it is mended or removed.";
}

PresetLibrary::Result PresetLibrary::read() const
{
    Result result;
    if (settings == nullptr)
        return result;

    auto* user = settings->getUserSettings();
    if (user == nullptr)
        return result;

    auto stored = format.key.read (*user);
    if (stored.wasOk())
    {
        result.library = std::move (stored.xml);
        // Text in a library holds no preset, and beside the first stored preset it would make a
        // library the next read refuses.
        result.library->deleteAllTextElements();
    }
    else if (stored.error.isNotEmpty())
        result.error = describeUnreadable (stored.error);
    else
        result.library = std::make_unique<juce::XmlElement> (format.key.rootTag);

    return result;
}

PresetLibrary::Result PresetLibrary::store (const juce::String& name, std::unique_ptr<juce::XmlElement> preset)
{
    auto result = read();
    if (result.library == nullptr || preset == nullptr)
        return result;

    preset->setAttribute (format.nameAttribute, name);

    auto& library = *result.library;
    juce::XmlElement* placed = nullptr;

    for (auto* child = library.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (getName (*child) == name)
        {
            if (placed == nullptr)
            {
                placed = preset.get();
                library.replaceChildElement (child, preset.release());
            }
            else
            {
                library.removeChildElement (child, true);
            }
        }
        child = next;
    }

    if (placed == nullptr)
        library.addChildElement (preset.release());

    return write (std::move (result.library), "The preset \"" + name + "\"");
}

PresetLibrary::Result PresetLibrary::remove (const juce::String& name)
{
    auto result = read();
    if (result.library == nullptr)
        return result;

    bool removed = false;
    for (auto* child = result.library->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (getName (*child) == name)
        {
            result.library->removeChildElement (child, true);
            removed = true;
        }
        child = next;
    }

    if (! removed)
        return result;

    return write (std::move (result.library), "Deleting the preset \"" + name + "\"");
}

PresetLibrary::Result PresetLibrary::write (std::unique_ptr<juce::XmlElement> library, const juce::String& what)
{
    Result result;
    auto& user = *settings->getUserSettings();
    format.key.set (user, *library);

    if (! user.saveIfNeeded())
        result.error = what + " could not be written to the settings file\n" + user.getFile().getFullPathName()
                     + "\nIt holds only while the program runs. Check that this folder can be written to.";

    result.library = std::move (library);
    return result;
}

} // namespace brivota
