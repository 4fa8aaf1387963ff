/*
 * Gives scripts numbered access to files below one folder. open checks the access text, then the
 * name, then looks for a free table entry, and returns the entry's index plus one, which leaves 0
 * to mean failure. The other calls turn that number back into the entry through find, and reading
 * and writing also check the access the file was opened with. The table has no lock, so calls on
 * one object must not overlap.
 */
#include "blocks/expression/ScriptFiles.h"

#include "framework/DataFolder.h"

namespace brivota
{

ScriptFiles::ScriptFiles (const juce::File& f) : folder (f) {}

ScriptFiles::~ScriptFiles() = default;

juce::File ScriptFiles::getScriptsFolder()
{
    return getUserDataFolder().getChildFile ("Brivota Tessel").getChildFile ("scripts");
}

bool ScriptFiles::isAllowedName (const std::string& name) noexcept
{
    // A leading / or ~ would make an absolute or home path, and a NUL would cut the path short in
    // a system call.
    if (name.empty() || name.front() == '/' || name.front() == '~' || name.find ('\0') != std::string::npos)
        return false;

    // Every part between separators; a backslash separates too, to be safe on any system.
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find_first_of ("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        // A whole part equal to .. is refused: a/../b fails at its second part, while a..b passes.
        if (name.compare (start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return name.back() != '/';
}

double ScriptFiles::open (const std::string& name, const std::string& accessText)
{
    int r = 0, w = 0;
    for (char c : accessText)
    {
        if (c == 'r' || c == 'R')
            ++r;
        else if (c == 'w' || c == 'W')
            ++w;
        else
            return 0.0;
    }
    if (accessText.empty() || accessText.size() > 2 || r > 1 || w > 1)
        return 0.0;
    const Access access = r == 1 && w == 1 ? both : (r == 1 ? reading : writing);

    if (! isAllowedName (name))
        return 0.0;

    int slot = -1;
    for (int i = 0; i < maxOpenFiles && slot < 0; ++i)
        if (files[(size_t) i].stream == nullptr)
            slot = i;
    if (slot < 0)
        return 0.0;

    const auto file = juce::File (folder.getFullPathName() + "/" + juce::String (name));
    if (! file.isAChildOf (folder))
        return 0.0;
    if (access != reading)
        file.getParentDirectory().createDirectory();

    std::ios::openmode mode = std::ios::binary;
    // Access w empties an existing file or creates one; rw keeps the contents and fails when the
    // file does not exist.
    mode |= access == reading ? std::ios::in : (access == writing ? std::ios::out | std::ios::trunc : std::ios::in | std::ios::out);

    auto stream = std::make_unique<std::fstream> (file.getFullPathName().toStdString(), mode);
    if (! stream->is_open() || ! *stream)
        return 0.0;

    files[(size_t) slot] = { std::move (stream), access };
    return (double) (slot + 1);
}

ScriptFiles::OpenFile* ScriptFiles::find (double handle) noexcept
{
    // The range test comes before the cast, which is undefined for a double out of int's range; as
    // a negation it also refuses NaN. The second test refuses fractions such as 2.5.
    if (! (handle >= 1.0 && handle <= (double) maxOpenFiles) || handle != (double) (int) handle)
        return nullptr;
    auto& f = files[(size_t) handle - 1];
    return f.stream != nullptr ? &f : nullptr;
}

bool ScriptFiles::close (double handle)
{
    auto* f = find (handle);
    if (f == nullptr)
        return false;
    f->stream.reset();
    f->access = none;
    return true;
}

bool ScriptFiles::write (double handle, const char* data, size_t numBytes)
{
    auto* f = find (handle);
    if (f == nullptr || (f->access & writing) == 0)
        return false;
    f->stream->write (data, (std::streamsize) numBytes);
    return true;
}

bool ScriptFiles::read (double handle, char* data, size_t numBytes)
{
    auto* f = find (handle);
    if (f == nullptr || (f->access & reading) == 0)
        return false;
    f->stream->read (data, (std::streamsize) numBytes);
    return true;
}

bool ScriptFiles::getline (double handle, std::string& line, size_t maxLength)
{
    auto* f = find (handle);
    if (f == nullptr || (f->access & reading) == 0)
        return false;

    // As std::getline, but a line longer than maxLength is left there after its first
    // maxLength characters.
    auto& in = *f->stream;
    line.clear();
    bool any = false;
    // With maxLength 3, the line abcdef comes back as abc, def and then an empty line, since its
    // newline is still unread after def.
    while (line.size() < maxLength)
    {
        const auto c = in.get();
        if (c == std::char_traits<char>::eof())
            break;
        any = true;
        if (c == '\n')
            return true;
        line.push_back ((char) c);
    }
    // A last line without a newline still counts as a line.
    return any;
}

bool ScriptFiles::eof (double handle)
{
    auto* f = find (handle);
    // The stream's flag rises once a read has tried to go past the end, so a newly opened empty
    // file does not report its end yet.
    return f == nullptr || f->stream->eof();
}

} // namespace brivota
