#pragma once

// What a graph channel number adds to a port's index for MIDI and value ports, for the tests
// that wire graphs by channel. One definition, so that test files compiled together share it.
namespace
{
constexpr int midi = 4096;
constexpr int value = 8192;
} // namespace
