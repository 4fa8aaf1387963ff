/*
 * Compiles mapping rules into flat tables and runs incoming messages through them. The constructor
 * compiles every rule into ranges of shared vectors and then builds two indexes from message bytes
 * to rule numbers. For a message, map() walks the candidates of both indexes in list order, checks
 * the rest of a pattern, and sends a converted, custom or filtered message. A rule that maps with
 * its stop flag set ends the walk, and a message that no rule mapped goes to the unmapped output.
 */
#include "blocks/midi_transform/MIDIMapRules.h"

#include "blocks/midi_transform/HexMessageText.h"
#include "blocks/midi_transform/MidiMessageView.h"

namespace brivota
{

using HexMessageText::hasWildcard;

namespace
{
// A missing byte reads as 0, so a two-byte message has 0 as its second data byte.
int byteAt (const juce::uint8* bytes, int numBytes, int index) noexcept
{
    return index < numBytes ? (int) bytes[index] : 0;
}
} // namespace

// A counting sort in two passes over the rules. keysOf is called twice for each rule and must
// report the same keys both times, all within 0..numKeys - 1, or entries would be written outside
// their slots.
template <typename KeysOfRule>
void MIDIMapRules::Index::build (int numKeys, int numRules, KeysOfRule&& keysOf)
{
    // Counted first, so that each key's entries lie together in list order.
    offsets.assign ((size_t) numKeys + 1, 0);
    for (int r = 0; r < numRules; ++r)
        keysOf (r, [this] (int key) { ++offsets[(size_t) key + 1]; });

    // Running sums turn counts into start positions: with 2, 0 and 1 rules for keys 0 to 2,
    // offsets becomes 0, 2, 2, 3, so key 1 has an empty range.
    for (size_t k = 1; k < offsets.size(); ++k)
        offsets[k] += offsets[k - 1];

    entries.assign ((size_t) offsets.back(), 0);
    // The copy holds the write position of each key and moves as entries are filled in; offsets
    // itself must stay unchanged for begin() and end().
    auto next = offsets;
    for (int r = 0; r < numRules; ++r)
        keysOf (r, [&] (int key) { entries[(size_t) next[(size_t) key]++] = r; });
}

// Every rule is compiled before the indexes are built, because the pattern index reads the
// compiled rules and their byte sets. Each mapping adds exactly one rule, so a rule's number is
// also its place in the list.
MIDIMapRules::MIDIMapRules (const juce::Array<MIDIMap::Mapping>& mappings)
{
    rules.reserve ((size_t) mappings.size());
    for (const auto& m : mappings)
        compile (m);

    const int numRules = (int) rules.size();

    typeRules.build (16 * 256, numRules, [&] (int r, auto&& addKey)
    {
        const auto& m = mappings.getReference (r);
        // The channel is not part of the key: sourceT 0x90 with sourceC 60 gives 9 * 256 + 60 =
        // 2364, which a note-on for note 60 reaches on every channel. A source for any number is
        // entered under all 256 keys of its nibble.
        const int nibble = (m.sourceT >> 4) & 0xf;
        if (m.sourceMappingType == MIDIMap::customSource || (m.sourceT & 0xf0) == 0)
            return;

        if (m.sourceC == MIDIMap::anyNumber)
            for (int d = 0; d < 256; ++d)
                addKey (nibble * 256 + d);
        else if (juce::isPositiveAndBelow (m.sourceC, 256))
            addKey (nibble * 256 + m.sourceC);
    });

    patternRules.build (256, numRules, [&] (int r, auto&& addKey)
    {
        const auto& rule = rules[(size_t) r];
        // A pattern without tokens gets no key and so never becomes a candidate.
        if (! rule.patternSource || rule.patternLength == 0)
            return;

        const auto& first = acceptedBytes[(size_t) rule.patternFirst];
        for (int b = 0; b < 256; ++b)
            if (first.contains (b))
                addKey (b);
    });
}

void MIDIMapRules::compile (const MIDIMap::Mapping& m)
{
    Rule rule;
    rule.stop = m.stopIfMapped;
    rule.patternSource = m.sourceMappingType == MIDIMap::customSource;

    if (rule.patternSource)
    {
        const auto tokens = HexMessageText::tokenise (m.sourceData);
        rule.patternFirst = (int) acceptedBytes.size();
        rule.patternLength = tokens.size();

        for (const auto& token : tokens)
        {
            ByteSet accepted;
            if (hasWildcard (token))
            {
                // The set keeps the bytes that come back unchanged when the token is filled from
                // them, so matching later takes one bit test instead of reading text.
                const auto values = HexMessageText::readFilledValues (token);
                for (int b = 0; b < 256; ++b)
                    if (values[(size_t) b] == b)
                        accepted.add (b);
            }
            else if (const auto value = HexMessageText::readValue (token); value >= 0 && value < 256)
            {
                accepted.add ((int) value);
            }
            // The set is added even when it is empty, so that set k stays in line with byte k of
            // the message. An unreadable token thus makes the whole pattern match nothing.
            acceptedBytes.push_back (accepted);
        }

        // A pattern rule sends its own message unless it filters.
        if (m.destMappingType == MIDIMap::filteredDestination)
            rule.destination = Destination::filtered;
        else
            compileMessage (m.destData, true, rule);
    }
    else
    {
        switch (m.destMappingType)
        {
            case MIDIMap::typeDestination:
                rule.destination = Destination::type;
                rule.destT = m.destT;
                rule.destC = m.destC;
                break;
            case MIDIMap::customDestination:   compileMessage (m.destData, false, rule); break;
            case MIDIMap::filteredDestination: rule.destination = Destination::filtered; break;
            default:                           rule.destination = Destination::nothing; break;
        }
    }

    rules.push_back (rule);
}

// Appends the tokens to the shared vector and leaves their range in the rule. An empty text gives
// length 0, which sendMessage() refuses.
void MIDIMapRules::compileMessage (const juce::String& text, bool fillNibbles, Rule& rule)
{
    const auto tokens = HexMessageText::tokenise (text);
    rule.destination = Destination::custom;
    rule.fillNibbles = fillNibbles;
    rule.messageFirst = (int) messageTokens.size();
    rule.messageLength = tokens.size();

    for (const auto& token : tokens)
    {
        MessageToken t;
        t.unfilled = HexMessageText::readByte (token);

        if (fillNibbles && hasWildcard (token))
        {
            // The table is referred to by index because fillTables may move its contents when it
            // grows.
            t.fillTable = (int) fillTables.size();
            auto& table = fillTables.emplace_back();
            const auto values = HexMessageText::readFilledValues (token);
            for (int b = 0; b < 256; ++b)
                table[(size_t) b] = (juce::uint8) (values[(size_t) b] & 0xff);
        }
        messageTokens.push_back (t);
    }

    // Grows to the longest message of all rules, so that map() never has to resize it.
    scratch.resize (juce::jmax (scratch.size(), (size_t) tokens.size()));
}

//==============================================================================
void MIDIMapRules::map (const juce::uint8* bytes, int numBytes, int position, Outputs& outputs) const noexcept
{
    if (bytes == nullptr || numBytes <= 0)
        return;

    // The candidates of both kinds, merged back into list order.
    const int* t = nullptr;
    const int* tEnd = nullptr;
    // A single byte has no data byte to form a type key, so only pattern rules can match it.
    if (numBytes >= 2)
    {
        t = typeRules.begin (typeKey (bytes[0], bytes[1]));
        tEnd = typeRules.end (typeKey (bytes[0], bytes[1]));
    }
    const int* p = patternRules.begin (bytes[0]);
    const int* pEnd = patternRules.end (bytes[0]);

    bool mapped = false;

    while (t < tEnd || p < pEnd)
    {
        // Takes the lower rule number of the two lists: 0, 4 and 2 are visited as 0, 2, 4. The two
        // heads are never equal, as a rule is entered in only one of the indexes.
        const int r = (p >= pEnd || (t < tEnd && *t < *p)) ? *t++ : *p++;
        const auto& rule = rules[(size_t) r];

        if (rule.patternSource && ! patternMatches (rule, bytes, numBytes))
            continue;

        // Filtering, or having no destination, counts as mapped: the message stays out of the
        // unmapped output and the stop flag applies. A rule that could not send its message counts
        // as not matching, so its stop flag is ignored and later rules still run.
        bool ruleMapped = true;
        switch (rule.destination)
        {
            case Destination::type:     ruleMapped = sendTypeDestination (rule, bytes, numBytes, position, outputs); break;
            case Destination::custom:   ruleMapped = sendMessage (rule, bytes, numBytes, position, outputs); break;
            case Destination::filtered: send (outputs.filtered, bytes, numBytes, position); break;
            case Destination::nothing:  break;
        }

        if (ruleMapped)
        {
            mapped = true;
            if (rule.stop)
                break;
        }
    }

    if (! mapped)
        send (outputs.unmapped, bytes, numBytes, position);
}

// The lengths must be equal, so a pattern never matches just the start of a longer message.
bool MIDIMapRules::patternMatches (const Rule& rule, const juce::uint8* bytes, int numBytes) const noexcept
{
    // The first byte was matched by the index.
    if (numBytes != rule.patternLength)
        return false;

    const auto* accepted = acceptedBytes.data() + rule.patternFirst;
    for (int k = 1; k < numBytes; ++k)
        if (! accepted[k].contains (bytes[k]))
            return false;

    return true;
}

// Converts the message to the destination type on the input's channel. Returns false, with nothing
// sent, when the result is not a proper message.
bool MIDIMapRules::sendTypeDestination (const Rule& rule, const juce::uint8* bytes, int numBytes, int position,
                                        Outputs& outputs) const noexcept
{
    const int status = bytes[0];
    const int d1 = byteAt (bytes, numBytes, 1);
    const int d2 = byteAt (bytes, numBytes, 2);
    const int channel = status & 0x0f;
    const int newStatus = rule.destT | channel;
    const bool taken = rule.destC == MIDIMap::fromInput;
    // A fixed number is stored one higher than it is sent: destC 61 sends 60.
    const int fixed = rule.destC - 1;

    int out[3] {};
    int length = 3;

    // Below 0xc0 the input has a number and a value. With the number taken from the input, 90 3C
    // 64 becomes B0 3C 64 for destT 0xb0, D0 64 for 0xd0 and E0 64 64 for 0xe0; in the last case
    // destC plays no part.
    if (status < 0xc0)
    {
        if (rule.destT < 0xc0)
        {
            out[0] = newStatus; out[1] = taken ? d1 : fixed; out[2] = d2;
        }
        else if (rule.destT < 0xe0)
        {
            out[0] = newStatus; out[1] = taken ? d2 : fixed; length = 2;
        }
        else
        {
            out[0] = newStatus; out[1] = d2; out[2] = d2;
        }
    }
    else
    {
        // Here the input's first data byte, or the fixed number, is the one value used. A note-off
        // gets velocity 0 and other three-byte types below 0xc0 get 127, so C0 05 becomes 90 05 7F
        // for destT 0x90.
        const int v = taken ? d1 : fixed;
        if (rule.destT >= 0xe0)
        {
            out[0] = newStatus; out[1] = v; out[2] = v;
        }
        else if (rule.destT >= 0xc0)
        {
            out[0] = newStatus; out[1] = v; length = 2;
        }
        else if (rule.destT == 0x80)
        {
            out[0] = 0x80 | channel; out[1] = v; out[2] = 0;
        }
        else
        {
            out[0] = newStatus; out[1] = v; out[2] = 127;
        }
    }

    // A status byte is never written into a data position, nor a data byte into the status:
    // such a result (a value no editor choice makes, or malformed input) is not sent.
    if (out[0] < 0x80 || out[0] > 0xff)
        return false;
    // Only the bytes that will be sent are checked. A destC of 200 gives 199, which is above 0x7f,
    // so the rule sends nothing.
    for (int i = 1; i < length; ++i)
        if (out[i] < 0 || out[i] > 0x7f)
            return false;

    const juce::uint8 message[3] { (juce::uint8) out[0], (juce::uint8) out[1], (juce::uint8) out[2] };
    send (outputs.mapped, message, length, position);
    return true;
}

// Builds the message in scratch, which the next custom rule overwrites. Returns false for an empty
// or invalid message, so the rule does not count as mapped.
bool MIDIMapRules::sendMessage (const Rule& rule, const juce::uint8* bytes, int numBytes, int position,
                                Outputs& outputs) const noexcept
{
    const int length = rule.messageLength;
    if (length == 0)
        return false;

    const auto* tokens = messageTokens.data() + rule.messageFirst;
    auto* message = scratch.data();

    for (int k = 0; k < length; ++k)
    {
        const auto& token = tokens[k];
        // Token k is filled from input byte k. When the message is longer than the input, the
        // tokens past its end use their unfilled value: with three input bytes and five tokens,
        // these are tokens 3 and 4.
        message[k] = (token.fillTable >= 0 && k < numBytes) ? fillTables[(size_t) token.fillTable][bytes[k]]
                                                            : token.unfilled;
    }

    if (! isValidMidiMessage (length, message[0]))
        return false;

    send (outputs.mapped, message, length, position);
    return true;
}

// Filtered and unmapped messages arrive here with the input's own bytes, mapped ones with newly
// built bytes.
void MIDIMapRules::send (MidiBufferTools::OrderedInserter& output, const juce::uint8* bytes, int numBytes, int position) noexcept
{
    // What juce::MidiBuffer::addEvent would keep of the bytes.
    output.add (bytes, MidiBufferTools::addEventLength (bytes, numBytes), position);
}

} // namespace brivota
