#include "framework/PresetLibrary.h"

#include <algorithm>
#include <utility>

#include "framework/XmlChildren.h"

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
    if (preset == nullptr)
        return read();

    preset->setAttribute (format.nameAttribute, name);

    return change ([&] (juce::XmlElement& library)
    {
        // Rebuilt in one pass: the first child of that name gives its place to the preset, any
        // further one goes.
        auto children = XmlChildren::takeAll (library);
        std::vector<std::unique_ptr<juce::XmlElement>> kept;
        kept.reserve (children.size() + 1);
        bool placed = false;

        for (auto& child : children)
        {
            if (getName (*child) != name)
                kept.push_back (std::move (child));
            else if (! std::exchange (placed, true))
                kept.push_back (std::move (preset));
        }

        if (! placed)
            kept.push_back (std::move (preset));

        XmlChildren::appendAll (library, std::move (kept));
        return true;
    }, "The preset \"" + name + "\"");
}

PresetLibrary::Result PresetLibrary::remove (const juce::String& name)
{
    return change ([&] (juce::XmlElement& library)
    {
        auto children = XmlChildren::takeAll (library);
        const auto numChildren = children.size();
        children.erase (std::remove_if (children.begin(), children.end(),
                                        [&] (const auto& child) { return getName (*child) == name; }),
                        children.end());
        const bool removed = children.size() != numChildren;
        XmlChildren::appendAll (library, std::move (children));
        return removed;
    }, "Deleting the preset \"" + name + "\"");
}

PresetLibrary::Result PresetLibrary::change (const std::function<bool (juce::XmlElement&)>& edit, const juce::String& what)
{
    auto result = read();
    if (result.library == nullptr || edit == nullptr || ! edit (*result.library))
        return result;

    return write (std::move (result.library), what);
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
