#include "framework/PresetLibrary.h"

#include <algorithm>
#include <utility>

#include "framework/XmlChildren.h"

namespace brivota
{

namespace
{
// JUCE's reader takes these name characters as ours does; beyond ASCII their rules differ.
bool isPlainName (const juce::String& name)
{
    if (name.isEmpty())
        return false;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.'))
            return false;
    }
    return true;
}

/** Whether the element, written by JUCE's writer and read by either reader, comes back as it
    is: plain names and no text (which JUCE's writer leaves unescaped, so a reader may trim or
    normalise it). */
bool readsBackAsItIs (const juce::XmlElement& root)
{
    std::vector<const juce::XmlElement*> pending { &root };
    while (! pending.empty())
    {
        const auto* e = pending.back();
        pending.pop_back();
        if (e->isTextElement() || ! isPlainName (e->getTagName()))
            return false;
        for (int i = 0, n = e->getNumAttributes(); i < n; ++i)
            if (! isPlainName (e->getAttributeName (i)))
                return false;
        for (const auto* child : e->getChildIterator())
            pending.push_back (child);
    }
    return true;
}

/** Saves the settings as PropertiesFile::saveIfNeeded does, byte for byte, except that the
    value under key, which was just set to text, the text of value, is not read back from its
    text: JUCE's save reads every value with its own XML reader to write it as an element, and
    for a large library that reading is most of a save. Any case this cannot write as JUCE
    would goes to JUCE's save. */
bool saveKnowingValue (juce::ApplicationProperties& settings, juce::PropertiesFile& user, const juce::String& key,
                       juce::XmlElement& value, const juce::String& text)
{
    const juce::ScopedLock sl (user.getLock());
    if (! user.needsToBeSaved())
        return true;

    const auto& options = settings.getStorageParameters();
    if (options.storageFormat != juce::PropertiesFile::storeAsXML || ! readsBackAsItIs (value))
        return user.saveIfNeeded();

    const auto file = user.getFile();
    if (options.doNotSave || file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    // As PropertiesFile::saveAsXml builds it.
    juce::XmlElement doc ("PROPERTIES");
    juce::XmlElement* holder = nullptr;
    auto& props = user.getAllProperties();
    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        const auto name = props.getAllKeys()[i];
        e->setAttribute ("name", name);

        const auto& stored = props.getAllValues()[i];
        if (holder == nullptr && name == key
            && (stored.getCharPointer().getAddress() == text.getCharPointer().getAddress() || stored == text))
        {
            e->addChildElement (&value);
            holder = e;
        }
        else if (auto childElement = juce::parseXML (stored))
            e->addChildElement (childElement.release());
        else
            e->setAttribute ("val", stored);
    }

    bool saved = false;
    {
        std::unique_ptr<juce::InterProcessLock::ScopedLockType> processLock;
        if (options.processLock != nullptr)
            processLock = std::make_unique<juce::InterProcessLock::ScopedLockType> (*options.processLock);

        if (processLock == nullptr || processLock->isLocked())
            saved = doc.writeTo (file, {});
    }

    if (holder != nullptr)
        holder->removeChildElement (&value, false);

    if (saved)
        user.setNeedsToBeSaved (false);
    return saved;
}
} // namespace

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

namespace
{
/** Passes on what lies inside the root when the root has the library's tag. */
class InsideRoot : public XmlVisitor
{
public:
    InsideRoot (XmlVisitor& v, const char* tag) : inner (v), libraryTag (tag) {}

    void startElement (const char* tag, const XmlAttributeList& attributes) override
    {
        if (depth++ == 0)
        {
            rootTag = tag;
            isLibrary = rootTag == libraryTag;
        }
        else if (isLibrary)
        {
            inner.startElement (tag, attributes);
        }
    }

    void endElement() override
    {
        if (--depth > 0 && isLibrary)
            inner.endElement();
    }

    void text (const juce::String& t) override
    {
        if (depth > 1 && isLibrary)
            inner.text (t);
    }

    std::string rootTag;

private:
    XmlVisitor& inner;
    const std::string libraryTag;
    int depth = 0;
    bool isLibrary = false;
};
} // namespace

bool PresetLibrary::visit (XmlVisitor& visitor, juce::String& error) const
{
    error.clear();
    if (settings == nullptr)
        return false;

    auto* user = settings->getUserSettings();
    if (user == nullptr)
        return false;

    // As format.key.read takes it.
    const auto text = user->getValue (format.key.name);
    if (text.trim().isEmpty())
        return true;

    InsideRoot inside (visitor, format.key.rootTag);
    auto why = visitXmlSafely (text.toRawUTF8(), text.getNumBytesAsUTF8(), inside);
    if (why.isEmpty() && inside.rootTag != format.key.rootTag)
        why = format.key.describeOtherRoot (juce::String::fromUTF8 (inside.rootTag.c_str()));

    if (why.isEmpty())
        return true;

    error = describeUnreadable (why);
    return false;
}

PresetLibrary::Result PresetLibrary::store (const juce::String& name, std::unique_ptr<juce::XmlElement> preset, Kept* kept)
{
    if (preset == nullptr)
        return readOrTake (kept);

    preset->setAttribute (format.nameAttribute, name);

    return change ([&] (juce::XmlElement& library)
    {
        // Rebuilt in one pass: the first child of that name gives its place to the preset, any
        // further one goes.
        auto children = XmlChildren::takeAll (library);
        std::vector<std::unique_ptr<juce::XmlElement>> rebuilt;
        rebuilt.reserve (children.size() + 1);
        bool placed = false;

        for (auto& child : children)
        {
            if (getName (*child) != name)
                rebuilt.push_back (std::move (child));
            else if (! std::exchange (placed, true))
                rebuilt.push_back (std::move (preset));
        }

        if (! placed)
            rebuilt.push_back (std::move (preset));

        XmlChildren::appendAll (library, std::move (rebuilt));
        return true;
    }, "The preset \"" + name + "\"", kept);
}

PresetLibrary::Result PresetLibrary::remove (const juce::String& name, Kept* kept)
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
    }, "Deleting the preset \"" + name + "\"", kept);
}

PresetLibrary::Result PresetLibrary::readOrTake (Kept* kept) const
{
    Result result;
    if (kept != nullptr && kept->library != nullptr && settings != nullptr)
        if (auto* user = settings->getUserSettings())
        {
            const auto stored = user->getValue (format.key.name);
            if (stored.getCharPointer().getAddress() == kept->text.getCharPointer().getAddress() || stored == kept->text)
            {
                result.library = std::move (kept->library);
                result.wasKept = true;
            }
        }

    if (kept != nullptr)
        *kept = {};

    return result.library != nullptr ? std::move (result) : read();
}

bool PresetLibrary::keep (Result& result, Kept& kept) const
{
    kept = {};
    if (result.library == nullptr || settings == nullptr || settings->getUserSettings() == nullptr)
        return false;

    if (! readsBackAsItIs (*result.library))
        return false;

    kept.text = settings->getUserSettings()->getValue (format.key.name);
    kept.library = std::move (result.library);
    return true;
}

PresetLibrary::Result PresetLibrary::change (const std::function<bool (juce::XmlElement&)>& edit, const juce::String& what,
                                             Kept* kept)
{
    auto result = readOrTake (kept);
    if (result.library == nullptr || edit == nullptr || ! edit (*result.library))
        return result;

    const bool wasKept = result.wasKept;
    result = write (std::move (result.library), what);
    result.wasKept = wasKept;
    return result;
}

PresetLibrary::Result PresetLibrary::write (std::unique_ptr<juce::XmlElement> library, const juce::String& what)
{
    Result result;
    auto& user = *settings->getUserSettings();
    // As format.key.set stores it, keeping the text for the save.
    const auto text = library->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    user.setValue (format.key.name, text);

    if (! saveKnowingValue (*settings, user, format.key.name, *library, text))
        result.error = what + " could not be written to the settings file\n" + user.getFile().getFullPathName()
                     + "\nIt holds only while the program runs. Check that this folder can be written to.";

    result.library = std::move (library);
    return result;
}

} // namespace brivota
