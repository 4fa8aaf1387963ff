/*
 * Checks a string hash that consumes its input from the last byte to the first, and a store that
 * resolves text names to doubles. The hash tests pin exact values for run-time strings and for
 * literals. The store tests each build a fresh store and compare what a name yields (an address, a
 * read, a write) with the store's public members, so a wrong resolution shows as a wrong pointer
 * or a stray value.
 */
#include <gtest/gtest.h>
#include "framework/GlobalVariableStore.h"
#include "framework/HashName.h"

using namespace brivota;

TEST (HashName, KnownValues)
{
    struct Case { const char* text; std::uint32_t hash; };
    // The hash starts at 5381 and does h = (h * 33) ^ c from the last character back. For "ga":
    // 5381 * 33 = 177573, ^ 'a' gives 177604, * 33 gives 5860932, ^ 'g' gives 5860899. An empty
    // string leaves the start value.
    for (auto c : { Case { "", 5381u }, Case { "Value", 165745262u }, Case { "ga", 5860899u }, Case { "gb", 5861056u },
                    Case { "gc", 5861089u }, Case { "gi", 5861163u }, Case { "gj", 5861320u }, Case { "gk", 5861353u },
                    Case { "gx", 5861658u }, Case { "gy", 5861691u }, Case { "gz", 5861848u } })
    {
        EXPECT_EQ (hashName (juce::String (c.text)), c.hash) << c.text;
        EXPECT_EQ (hashName (c.text), c.hash) << c.text;
    }
}

TEST (HashName, BytesAboveAsciiAreSignExtended)
{
    // "é" is C3 A9 in UTF-8: both bytes contribute with their upper 24 bits set.
    std::uint32_t h = 5381;
    h = (h * 33u) ^ 0xFFFFFFA9u;
    h = (h * 33u) ^ 0xFFFFFFC3u;
    EXPECT_EQ (hashName (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"))), h);
    // The literal form has to stay usable in constant expressions; otherwise the build stops here.
    static_assert (hashName ("\xc3\xa9") == ((((5381u * 33u) ^ 0xFFFFFFA9u) * 33u) ^ 0xFFFFFFC3u));
}

TEST (HashName, StartIndexHashesTheTail)
{
    // Hashing ends at the start index, so the two leading characters leave no trace.
    EXPECT_EQ (hashName (juce::String ("xxValue"), 2), hashName ("Value"));
}

TEST (GlobalVariableStore, Layout)
{
    GlobalVariableStore store;
    EXPECT_EQ (store.numVectors, 128);
    EXPECT_EQ (store.vectorLength, 1024);
    ASSERT_EQ (store.gvectors.size(), 128u);
    for (auto& v : store.gvectors)
        ASSERT_EQ (v.size(), 1024u);
}

TEST (GlobalVariableStore, FindValueAddresses)
{
    // Declared before the table, whose expected pointers point into this object.
    GlobalVariableStore s;
    struct Case { const char* name; double* expected; };
    const Case cases[] = {
        { "gvectors[3][5]", &s.gvectors[3][5] },
        { "gvectors[127][1023]", &s.gvectors[127][1023] },
        // Names of no variable, bad indices included, have no address (never ga's).
        { "gvectors[3]", nullptr },
        { "gvectors[128][0]", nullptr },
        { "gvectors[-1][0]", nullptr },
        { "gvectors[0][1024]", nullptr },
        { "gq", nullptr },
        { "", nullptr },
        { "GA", nullptr },
        { "ga", &s.ga },
        { "gb", &s.gb }, { "gc", &s.gc }, { "gi", &s.gi }, { "gj", &s.gj },
        { "gk", &s.gk }, { "gx", &s.gx }, { "gy", &s.gy }, { "gz", &s.gz },
    };
    for (auto& c : cases)
        EXPECT_EQ (s.findValue (c.name), c.expected) << c.name;
}

TEST (GlobalVariableStore, FindVector)
{
    GlobalVariableStore s;
    EXPECT_EQ (s.findVector ("gvectors[0]"), &s.gvectors[0]);
    // A trailing element index is accepted and does not alter which vector is found.
    EXPECT_EQ (s.findVector ("gvectors[127][4]"), &s.gvectors[127]);
    EXPECT_EQ (s.findVector ("gvectors[128]"), nullptr);
    EXPECT_EQ (s.findVector ("gvectors[-2]"), nullptr);
    EXPECT_EQ (s.findVector ("gvectors[]"), nullptr);
    EXPECT_EQ (s.findVector ("ga"), nullptr);
}

TEST (GlobalVariableStore, GetAndSet)
{
    GlobalVariableStore s;
    s.setValue ("gx", 2.5);
    EXPECT_EQ (s.gx, 2.5);
    EXPECT_EQ (s.getValue ("gx"), 2.5);

    s.setValue ("gvectors[7][9]", -4);
    EXPECT_EQ (s.gvectors[7][9], -4);
    EXPECT_EQ (s.getValue ("gvectors[7][9]"), -4);

    // No fallback to a scalar for names that are not variables or are out of range.
    s.ga = 1;
    // ga holds 1 beforehand, so a write that fell back to it would show as 99.
    s.setValue ("gq", 99);
    s.setValue ("gvectors[0][1024]", 99);
    s.setValue ("gvectors[3]", 99);
    EXPECT_EQ (s.ga, 1);
    EXPECT_EQ (s.getValue ("gq"), 0);
    EXPECT_EQ (s.getValue ("ga"), 1);
    for (auto& v : s.gvectors)
        for (auto x : v)
            ASSERT_NE (x, 99);
}

TEST (GlobalVariableStore, AddressesAreStable)
{
    GlobalVariableStore s;
    // A pointer obtained once must survive later writes by name, here one into each of the 128
    // vectors.
    auto* element = s.findValue ("gvectors[5][6]");
    for (int i = 0; i < 128; ++i)
        s.setValue ("gvectors[" + juce::String (i) + "][1023]", i);
    EXPECT_EQ (element, s.findValue ("gvectors[5][6]"));
    EXPECT_EQ (s.gvectors[100][1023], 100);
}
