/*
 * Turns the constants of the settings table into reads and writes on a property set. Bool, int and
 * string keys pass their name and default straight to the set, while an XML key also parses the
 * text and checks its root. Both ways of reading an XML key go through read, and get merely drops
 * the reason for a failure. Neither falls back to makeDefault: a missing key gives null until
 * storeDefaultIfMissing has written the default.
 */
#include "framework/SettingsKeys.h"

#include "framework/SafeXml.h"

namespace brivota::settings
{

bool BoolKey::get (const juce::PropertySet& props) const { return props.getBoolValue (name, defaultValue); }
void BoolKey::set (juce::PropertySet& props, bool value) const { props.setValue (name, value); }

int IntKey::get (const juce::PropertySet& props) const { return props.getIntValue (name, defaultValue); }
void IntKey::set (juce::PropertySet& props, int value) const { props.setValue (name, value); }

juce::String StringKey::get (const juce::PropertySet& props) const { return props.getValue (name, defaultValue); }
void StringKey::set (juce::PropertySet& props, const juce::String& value) const { props.setValue (name, value); }

//==============================================================================
std::unique_ptr<juce::XmlElement> XmlKey::get (const juce::PropertySet& props) const
{
    return read (props).xml;
}

XmlReadResult XmlKey::read (const juce::PropertySet& props) const
{
    // Through the fallback set too, as PropertySet::getXmlValue reads.
    const auto text = props.getValue (name);
    if (text.trim().isEmpty())
        return {};

    auto result = parseXmlSafely (text);
    // wasOk comes first because a refused text leaves no element to ask for its tag.
    if (result.wasOk() && result.xml->getTagName() != rootTag)
    {
        // The message needs the tag, so it is built before the reset frees the element.
        result.error = describeOtherRoot (result.xml->getTagName());
        result.xml.reset();
    }
    return result;
}

juce::String XmlKey::describeOtherRoot (const juce::String& tag) const
{
    return "its root element is <" + tag + ">, not <" + rootTag + ">";
}

void XmlKey::set (juce::PropertySet& props, const juce::XmlElement& value) const
{
    props.setValue (name, &value);
}

std::unique_ptr<juce::XmlElement> XmlKey::makeDefault() const
{
    if (defaultAttributes == nullptr)
        return nullptr;

    auto xml = std::make_unique<juce::XmlElement> (rootTag);
    for (size_t i = 0; i < numDefaultAttributes; ++i)
        xml->setAttribute (defaultAttributes[i].name, defaultAttributes[i].value);
    return xml;
}

bool XmlKey::storeDefaultIfMissing (juce::PropertySet& props) const
{
    // A value that cannot be parsed still counts as present, so a faulty hand edit is not
    // overwritten.
    if (props.containsKey (name))
        return false;

    auto xml = makeDefault();
    if (xml == nullptr)
        return false;

    set (props, *xml);
    return true;
}

} // namespace brivota::settings
