// The script editors' view and tokeniser: one rebuild of the variable view while raw holds a
// 1 MB SysEx (the view shows its first kilobyte), and tokenising a 2,000-line script whole.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>

#include "blocks/expression/ExprCodeTokeniser.h"
#include "blocks/expression/ScriptEnvironment.h"
#include "BenchSupport.h"

namespace
{
constexpr int numLines = 2000;

// Cycles through eight kinds of line, 250 of each, covering comments, numbers, strings, operators
// and calls. Every comment and string closes on its own line, so no line changes how the next is
// read.
juce::String bigScript()
{
    juce::String text;
    for (int i = 0; i < numLines; ++i)
    {
        switch (i % 8)
        {
            case 0: text << "# step " << i << ": a comment line\n"; break;
            case 1: text << "var n" << i << " := data1 + " << i << " * 0x10 - 2.5e-1;\n"; break;
            case 2: text << "if (status == 0x90 and data2 > 0) { send(status, data1 + 12, data2); }\n"; break;
            case 3: text << "str := 'text ' + toStr(x); // trailing\n"; break;
            case 4: text << "for (var k := 0; k < rawSize; k += 1) { vec1[k % 128] := raw[k]; }\n"; break;
            case 5: text << "/* a block comment */ a := bitwise_and(in3, 0x7F) + popcount(b);\n"; break;
            case 6: text << "while (i < 10) { i += 1; y := sin(i) * bpm / bar - beat; }\n"; break;
            // After C++ unescaping the script reads "double \" quoted", a string with an escaped
            // quote inside it.
            default: text << "x := \"double \\\" quoted\"; z := -5;\n"; break;
        }
    }
    return text;
}

void viewWithAMegabyteSysEx (benchmark::State& state)
{
    brivota::ScriptEnvironment script (nullptr, nullptr);
    std::vector<juce::uint8> sysEx (1048576, 0x42);
    sysEx.front() = 0xF0;
    sysEx.back() = 0xF7;
    // The message is set and published once, ahead of the loop, so only reading the variables back
    // and formatting the view is timed.
    script.setMessage (sysEx.data(), (int) sysEx.size());
    script.publishVariables();
    // Kept outside the loop, so later iterations reuse the same objects, as a view that is
    // refreshed again and again.
    brivota::ScriptVariables v;
    juce::String view;
    for (auto _ : state)
    {
        script.readVariables (v);
        view = v.formatView (true);
        benchmark::DoNotOptimize (view);
    }
    // 1,048,576 bytes less the 1,024 shown leave 1,047,552. The check proves that the view was cut
    // and that the whole message was counted.
    if (! view.endsWith ("(1047552 more bytes)"))
        state.SkipWithError ("the view does not show the count of the rest");
}

void tokeniseScript (benchmark::State& state)
{
    juce::CodeDocument document;
    // The document is filled before the loop, so splitting the text into lines is not timed.
    document.replaceAllContent (bigScript());
    brivota::ExprCodeTokeniser tokeniser (nullptr);
    int tokens = 0;
    for (auto _ : state)
    {
        // Starts from zero in every iteration, so the final count is that of one pass and not of
        // all of them.
        tokens = 0;
        // As the code editor reads them: until a token takes no character (the text's end).
        juce::CodeDocument::Iterator source (document);
        for (;;)
        {
            // Without this comparison the loop would not end, as the tokeniser is asked again at
            // the end of the text without the position moving.
            const auto before = source.getPosition();
            tokeniser.readNextToken (source);
            if (source.getPosition() == before)
                break;
            ++tokens;
        }
        benchmark::DoNotOptimize (tokens);
    }
    // Five tokens per line on average, 10,000 in all, is a lower bound that catches a pass that
    // stopped early. A comment line alone may give fewer.
    if (tokens < numLines * 5)
        state.SkipWithError ("too few tokens");
}

void report (const brivota::bench::Times& times)
{
    bool any = false;
    for (auto& [name, ms] : times)
    {
        // Takes the median rows of both cases. The size check keeps size() - 7 from wrapping round
        // on a short name.
        if (name.rfind ("editor/variable view/", 0) != 0 || name.size() < 7 || name.compare (name.size() - 7, 7, "_median") != 0)
            continue;
        if (! any)
            std::cout << "\nScript editors:\n";
        any = true;
        std::cout << std::left << std::setw (58) << name << std::right << std::fixed << std::setprecision (3)
                  << std::setw (10) << ms << " ms   (target: under 2 ms)\n";
    }
}

void registerCases()
{
    // Nine repetitions make the median the fifth value in order, so a few slow runs do not move
    // it. Both names must begin with the prefix report() searches for, the tokeniser's too, or
    // their rows are not printed.
    benchmark::RegisterBenchmark ("editor/variable view/rebuild_with_1MB_sysex", viewWithAMegabyteSysEx)
        ->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);
    benchmark::RegisterBenchmark ("editor/variable view/tokenise_2000_lines", tokeniseScript)
        ->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);
}

// Adds the section while statics are initialised; the constant itself is not used further here.
const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
