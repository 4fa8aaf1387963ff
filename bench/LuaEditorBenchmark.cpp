// The script editor over a 5,000-line script, without a display: tokenising and painting the
// visible 800 x 600 part after a jump to another place of the script (nothing of it tokenised
// yet), and after typing one character far down the script (the tokens before it read again)
// while that place is shown; and the worst case, the whole script read again to show its end
// after an edit on its first line.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>

#include "lua/LuaEditor.h"
#include "BenchSupport.h"

namespace
{
constexpr int numLines = 5000;

/** A script of varied lines: code, comments, strings, numbers and now and then a long comment
    or a long string over several lines. */
juce::String bigScript()
{
    juce::String text;
    for (int i = 0; i < numLines; ++i)
    {
        switch (i % 10)
        {
            case 0: text << "local function step" << i << " (a, b) -- step " << i << "\n"; break;
            case 1: text << "  local x = a * " << i << ".5 + b / 0x1F -- mixed numbers\n"; break;
            case 2: text << "  if x >= 10 and not b then return 'text ' .. x end\n"; break;
            case 3: text << "  --[[ a long comment\n"; break;
            case 4: text << "       over two lines ]] print (\"value\", x, t[" << i << "])\n"; break;
            case 5: text << "  local s = [[a long string\n"; break;
            case 6: text << "  spanning lines]] .. \"escaped \\\" quote\"\n"; break;
            case 7: text << "  for k = 1, 16 do x = x + k * 0.25e-1 end\n"; break;
            case 8: text << "  return x\n"; break;
            default: text << "end\n"; break;
        }
    }
    return text;
}

struct Editor
{
    Editor()
    {
        document.replaceAllContent (bigScript());
        editor.setSize (800, 600);
        editor.setFontHeight (14.0f);
    }

    juce::CodeDocument document;
    brivota::LuaEditor editor { document };
};

void scrollAndPaint (benchmark::State& state)
{
    Editor e;
    const int linesShown = e.editor.getNumLinesOnScreen();
    int line = 0;
    for (auto _ : state)
    {
        // A place none of whose lines were tokenised since the last visit.
        line = (line + linesShown * 7 + 13) % (numLines - linesShown);
        e.editor.scrollToLine (line);
        benchmark::DoNotOptimize (e.editor.createComponentSnapshot (e.editor.getLocalBounds(), false));
    }
    if (e.editor.getNumLinesOnScreen() < 30)
        state.SkipWithError ("fewer lines shown than expected");
}

void typeAndPaint (benchmark::State& state)
{
    Editor e;
    const int line = numLines - 100;
    e.editor.scrollToLine (line);
    e.editor.moveCaretTo (juce::CodeDocument::Position (e.document, line + 5, 0), false);
    for (auto _ : state)
    {
        // As a key press: the editor brings its tokens up to date before it returns.
        e.editor.keyPressed (juce::KeyPress ('x', {}, 'x'));
        benchmark::DoNotOptimize (e.editor.createComponentSnapshot (e.editor.getLocalBounds(), false));
    }
    if (e.editor.getFirstLineOnScreen() < line - 50)
        state.SkipWithError ("the shown place moved");
    if (! e.document.getLine (line + 5).startsWith ("x"))
        state.SkipWithError ("the keys typed nothing");
}

void editAtTheTopThenShowTheEnd (benchmark::State& state)
{
    // Worst case: an edit on the first line forgets every token read, and showing the end
    // reads the whole script again.
    Editor e;
    const int last = numLines - e.editor.getNumLinesOnScreen();
    for (auto _ : state)
    {
        state.PauseTiming();
        e.editor.scrollToLine (0);
        e.editor.moveCaretTo (juce::CodeDocument::Position (e.document, 0, 0), false);
        e.editor.keyPressed (juce::KeyPress (' ', {}, ' '));
        state.ResumeTiming();

        e.editor.scrollToLine (last);
        benchmark::DoNotOptimize (e.editor.createComponentSnapshot (e.editor.getLocalBounds(), false));
    }
    if (e.editor.getFirstLineOnScreen() != last)
        state.SkipWithError ("the end is not shown");
}

void report (const brivota::bench::Times& times)
{
    bool any = false;
    for (auto& [name, ms] : times)
    {
        if (name.rfind ("lua/editor/", 0) != 0 || name.size() < 7 || name.compare (name.size() - 7, 7, "_median") != 0)
            continue;
        if (! any)
            std::cout << "\nScript editor, " << numLines << " lines, 800 x 600 shown:\n";
        any = true;
        std::cout << std::left << std::setw (58) << name << std::right << std::fixed << std::setprecision (2)
                  << std::setw (10) << ms << " ms   (target: under 20 ms)\n";
    }
}

void registerCases()
{
    benchmark::RegisterBenchmark ("lua/editor/jump_tokenise_and_paint", scrollAndPaint)
        ->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);
    benchmark::RegisterBenchmark ("lua/editor/edit_at_the_top_then_show_the_end", editAtTheTopThenShowTheEnd)
        ->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);
    benchmark::RegisterBenchmark ("lua/editor/type_and_paint", typeAndPaint)
        ->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
