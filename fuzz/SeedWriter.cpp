// fuzz_seeds <corpus folder>: writes the seed inputs of every target, made by the program's own
// writers, into <corpus folder>/<target>/ (scripts/fuzz.sh --seeds; the result is committed).

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }

    brivota::fuzz::prepareJuce();
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    for (auto& target : brivota::fuzz::targets())
    {
        brivota::fuzz::Seeds seeds;
        target.writeSeeds (seeds);
        auto folder = root.getChildFile (target.name);
        folder.createDirectory();

        // Only the seeds are replaced: inputs kept from fuzzing stay.
        for (auto& old : folder.findChildFiles (juce::File::findFiles, false, "seed-*"))
            old.deleteFile();
        for (auto& [name, bytes] : seeds.get())
            folder.getChildFile ("seed-" + name).replaceWithData (bytes.getData(), bytes.getSize());

        std::printf ("%s: %d seeds\n", target.name.toRawUTF8(), (int) seeds.get().size());
    }

    // The hosted plug-in's instances go before JUCE unloads its module.
    brivota::fuzz::shutdownJuce();
    return 0;
}
