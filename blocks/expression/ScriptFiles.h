#pragma once

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <juce_core/juce_core.h>

namespace brivota
{

/** The files a script opens with open, close, write, read, getline and eof: only inside the
    scripts' folder ($XDG_DATA_HOME/Brivota Tessel/scripts), by a relative name without "..".
    Any other name fails as a file that cannot be opened fails (open gives 0), so a script from
    someone's project can neither read nor overwrite the user's other files.

    Handles are small numbers of this table (1 ... maxOpenFiles), never addresses: a made-up
    handle is refused, not followed. The files are closed with the table. */
class ScriptFiles
{
public:
    static constexpr int maxOpenFiles = 16;

    explicit ScriptFiles (const juce::File& folder = getScriptsFolder());
    ~ScriptFiles();

    /** The folder the scripts' files live in. Not created until a script writes. */
    static juce::File getScriptsFolder();

    /** Whether a script may open that name: relative, no ".." part, no NUL, not empty. */
    static bool isAllowedName (const std::string& name) noexcept;

    /** Opens with the access "r", "w" or "rw" (any order, any case); the handle, or 0. */
    double open (const std::string& name, const std::string& access);

    bool close (double handle);
    bool write (double handle, const char* data, size_t numBytes);
    bool read (double handle, char* data, size_t numBytes);
    bool getline (double handle, std::string& line, size_t maxLength);

    /** True at the end of a file and for a handle that names no open file. */
    bool eof (double handle);

private:
    enum Access { none = 0, reading = 1, writing = 2, both = 3 };

    struct OpenFile
    {
        std::unique_ptr<std::fstream> stream;
        Access access = none;
    };

    OpenFile* find (double handle) noexcept;

    const juce::File folder;
    std::array<OpenFile, maxOpenFiles> files;

    JUCE_DECLARE_NON_COPYABLE (ScriptFiles)
};

} // namespace brivota
