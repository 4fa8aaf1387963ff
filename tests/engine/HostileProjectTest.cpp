// Project files that someone else made: refused or loaded within bounds, never read beyond
// the file itself, the open project untouched by a refused one.

#include <sys/inotify.h>
#include <unistd.h>

#include "engine/DocumentTestFixture.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{

/** Watches one file for being opened or read, through the kernel. */
class FileAccessWatch
{
public:
    explicit FileAccessWatch (const juce::File& f)
        : fd (inotify_init1 (IN_NONBLOCK))
    {
        if (fd >= 0)
            inotify_add_watch (fd, f.getFullPathName().toRawUTF8(), IN_OPEN | IN_ACCESS);
    }

    ~FileAccessWatch()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool isValid() const { return fd >= 0; }

    /** Whether the file was opened or read since the last call. */
    bool wasTouched()
    {
        char buffer[4096];
        bool touched = false;
        while (::read (fd, buffer, sizeof (buffer)) > 0)
            touched = true;
        return touched;
    }

private:
    int fd;
};

} // namespace

class HostileProject : public DocumentFixture
{
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        openNode = addBlock ("MIDI Transposer Up", 50, 60);
        document->getPresets().add ({ "keep", juce::XmlElement ("FILTERGRAPH") });
        document->setTabsXml (juce::XmlElement ("TABS"));
        document->getProperties().set ("bpm", 77.0);
        ASSERT_TRUE (document->saveDocument (file ("open.tqx")).wasOk());
        document->setFile (file ("open.tqx"));
        openText = document->createXml()->toString();
    }

    /** The project opened in SetUp is still there, exactly. */
    void expectOpenProjectUntouched (const juce::String& what)
    {
        EXPECT_EQ (document->createXml()->toString(), openText) << what;
        EXPECT_EQ (document->getPresets().size(), 1) << what;
        EXPECT_EQ (document->getFile(), file ("open.tqx")) << what;
    }

    GraphHolderDocument::NodeID openNode = 0;
    juce::String openText;
};

TEST_F (HostileProject, DoctypeNamingALocalFileIsRefusedAndTheFileNeverRead)
{
    const auto secret = writeText ("secret.txt", "<FILTER uid=\"5\"/>");
    FileAccessWatch watch (secret);
    ASSERT_TRUE (watch.isValid());

    const juce::String forms[] = {
        "<?xml version=\"1.0\"?>\n<!DOCTYPE FILTERGRAPH SYSTEM \"" + secret.getFullPathName() + "\">\n<FILTERGRAPH>&x;</FILTERGRAPH>",
        "<!DOCTYPE FILTERGRAPH [<!ENTITY x SYSTEM \"file://" + secret.getFullPathName() + "\">]><FILTERGRAPH>&x;</FILTERGRAPH>",
        "<!DOCTYPE FILTERGRAPH [<!ENTITY % p SYSTEM \"" + secret.getFullPathName() + "\"> %p;]><FILTERGRAPH/>",
        "<!DOCTYPE FILTERGRAPH SYSTEM \"/dev/zero\"><FILTERGRAPH>&x;</FILTERGRAPH>",
    };

    for (auto& text : forms)
    {
        const auto f = writeText ("doctype.tqx", text);
        const auto result = document->loadDocument (f);
        EXPECT_TRUE (result.failed()) << text;
        EXPECT_EQ (result.getErrorMessage(), "Not a valid Tessel file");
        EXPECT_TRUE (document->getLastLoadError().contains ("DOCTYPE")) << document->getLastLoadError();
        expectOpenProjectUntouched (text);
    }

    EXPECT_FALSE (watch.wasTouched());

    // The watch does see a read.
    secret.loadFileAsString();
    EXPECT_TRUE (watch.wasTouched());
}

TEST_F (HostileProject, MalformedOrForeignTextsAreRefusedWithTheirReason)
{
    juce::MemoryOutputStream deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<FILTER>";
    juce::MemoryOutputStream manyAttributes;
    manyAttributes << "<FILTERGRAPH>";
    manyAttributes << "<FILTER";
    for (int i = 0; i < 100000; ++i)
        manyAttributes << " a" << i << "=\"1\"";
    manyAttributes << "/></FILTERGRAPH>";

    struct Case { const char* name; juce::String text; const char* reason; };
    const Case cases[] = {
        { "self-referencing entity", "<!DOCTYPE FILTERGRAPH [<!ENTITY a \"&a;\">]><FILTERGRAPH>&a;</FILTERGRAPH>", "DOCTYPE" },
        { "nested thousands deep", "<FILTERGRAPH>" + deep.toString(), "nested more than" },
        { "processing instruction and text", "<FILTERGRAPH><FILTER><?x y?>text</FILTER></FILTERGRAPH>", "processing instruction" },
        { "100000 attributes", manyAttributes.toString(), "attributes" },
        { "lower-case root", "<filtergraph><FILTER uid=\"9\"/></filtergraph>", "root element is \"filtergraph\"" },
        { "text after the root", "<FILTERGRAPH/>and then some", "junk after document element" },
        { "a second root", "<FILTERGRAPH/><FILTERGRAPH/>", "junk after document element" },
    };

    for (auto& c : cases)
    {
        const auto result = document->loadDocument (writeText ("bad.tqx", c.text));
        EXPECT_EQ (result.getErrorMessage(), "Not a valid Tessel file") << c.name;
        EXPECT_TRUE (document->getLastLoadError().contains (c.reason)) << c.name << ": " << document->getLastLoadError();
        expectOpenProjectUntouched (c.name);
    }

    // Invalid UTF-8 in a bus layout name.
    const char broken[] = "<FILTERGRAPH><FILTER uid=\"1\"><LAYOUT><INPUTS><BUS index=\"0\" layout=\"\xc3\x28\xf0\x9d\"/>"
                          "</INPUTS></LAYOUT></FILTER></FILTERGRAPH>";
    const auto f = file ("utf8.tqx");
    ASSERT_TRUE (f.replaceWithData (broken, sizeof (broken) - 1));
    EXPECT_TRUE (document->loadDocument (f).failed());
    EXPECT_TRUE (document->getLastLoadError().isNotEmpty());
    expectOpenProjectUntouched ("invalid UTF-8");

    // A good file afterwards loads, and its error text is gone.
    ASSERT_TRUE (document->loadDocument (file ("open.tqx")).wasOk());
    EXPECT_TRUE (document->getLastLoadError().isEmpty());
}
