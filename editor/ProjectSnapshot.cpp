/*
 * Turns a project's XML into a list of compressed pieces and back, sharing equal pieces between
 * snapshots so that a further snapshot costs little more than what differs. Cutter splits the tree
 * into the root, the blocks directly under it and the long texts in their states; Shared finds a
 * piece already held by its content hash; Assembler walks the list in the same order to rebuild
 * the tree. Snapshots own their pieces and keep the shared store alive, while the store refers to
 * pieces weakly, so a piece goes with the last snapshot that uses it.
 */
#include "editor/ProjectSnapshot.h"
#include "framework/XmlChildren.h"

#include <cstring>
#include <unordered_map>

namespace brivota
{

namespace
{
    /** A 128-bit content hash in the manner of MurmurHash3 (x64, 128): pieces are found again by
        it together with their length and kind, so two different pieces never meet by chance. */
    struct Hash128
    {
        juce::uint64 a = 0, b = 0;
        bool operator== (const Hash128& o) const noexcept { return a == o.a && b == o.b; }
    };

    // r has to be from 1 to 63: with 0 the right shift would be by 64 bits, which is undefined.
    inline juce::uint64 rotateLeft (juce::uint64 x, int r) noexcept { return (x << r) | (x >> (64 - r)); }

    // Spreads each input bit over the whole word. The shifts with XOR and the multiplications by
    // odd numbers can all be undone, so two different inputs never give the same output here.
    inline juce::uint64 finalMix (juce::uint64 k) noexcept
    {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        k *= 0xc4ceb9fe1a85ec53ULL;
        k ^= k >> 33;
        return k;
    }

    Hash128 hashBytes (const void* data, size_t size) noexcept
    {
        constexpr juce::uint64 c1 = 0x87c37b91114253d5ULL, c2 = 0x4cf5ad432745937fULL;
        const auto* bytes = static_cast<const juce::uint8*> (data);
        juce::uint64 h1 = 0x9e3779b97f4a7c15ULL, h2 = 0x6a09e667f3bcc909ULL;

        const size_t blocks = size / 16;
        for (size_t i = 0; i < blocks; ++i)
        {
            juce::uint64 k1, k2;
            // memcpy, because the data need not be aligned for 64-bit reads.
            std::memcpy (&k1, bytes + i * 16, 8);
            std::memcpy (&k2, bytes + i * 16 + 8, 8);

            k1 *= c1; k1 = rotateLeft (k1, 31); k1 *= c2; h1 ^= k1;
            h1 = rotateLeft (h1, 27); h1 += h2; h1 = h1 * 5 + 0x52dce729;
            k2 *= c2; k2 = rotateLeft (k2, 33); k2 *= c1; h2 ^= k2;
            h2 = rotateLeft (h2, 31); h2 += h1; h2 = h2 * 5 + 0x38495ab5;
        }

        // The last 0 to 15 bytes, lowest byte first. With 13 left, bytes 8 to 12 go into k2 at
        // shifts 0 to 32, and bytes 0 to 7 into k1 at shifts 0 to 56.
        juce::uint64 k1 = 0, k2 = 0;
        const auto* tail = bytes + blocks * 16;
        const size_t rest = size & 15;
        for (size_t i = rest; i > 8; --i)
            k2 ^= (juce::uint64) tail[i - 1] << ((i - 9) * 8);
        for (size_t i = juce::jmin (rest, (size_t) 8); i > 0; --i)
            k1 ^= (juce::uint64) tail[i - 1] << ((i - 1) * 8);

        if (rest > 8)  { k2 *= c2; k2 = rotateLeft (k2, 33); k2 *= c1; h2 ^= k2; }
        if (rest > 0)  { k1 *= c1; k1 = rotateLeft (k1, 31); k1 *= c2; h1 ^= k1; }

        // The tail is padded with zeros, so data that differs just by zero bytes at its end is
        // told apart by its size.
        h1 ^= (juce::uint64) size;
        h2 ^= (juce::uint64) size;
        h1 += h2;
        h2 += h1;
        h1 = finalMix (h1);
        h2 = finalMix (h2);
        h1 += h2;
        h2 += h1;
        return { h1, h2 };
    }

    enum class PieceKind : juce::uint8 { tree, text };

    struct PieceKey
    {
        Hash128 hash;
        size_t size;
        PieceKind kind;

        bool operator== (const PieceKey& o) const noexcept { return hash == o.hash && size == o.size && kind == o.kind; }
    };

    struct PieceKeyHash
    {
        // Half of the hash is enough to pick a bucket, as its bits are well mixed; equality still
        // compares the whole key.
        size_t operator() (const PieceKey& k) const noexcept { return (size_t) k.hash.a; }
    };

    // Tree encoding: element 'E' (tag, attributes, children), text 'T', a tree piece of its own
    // 'P' and a text piece of its own 'S' (the next piece in the snapshot's list).
    constexpr char elementMark = 'E', textMark = 'T', treePieceMark = 'P', textPieceMark = 'S';

    // A zlib stream at a fast level: most pieces are XML text and shrink well at any level.
    constexpr int compressionLevel = 3;

    // A state text shorter than this stays in its block's piece: a piece of its own would cost
    // more to find than to store again.
    constexpr size_t smallestTextPiece = 256;

    /** What the pieces of a project are cut along. */
    enum class Role { root, filter, state, plain };
} // namespace

//==============================================================================
struct SnapshotStore::Piece
{
    Piece (std::weak_ptr<Shared> o, PieceKey k, const void* data, size_t size);
    ~Piece();

    // Added to bytesHeld by intern() and taken off by the destructor, so it must give the same
    // value both times: data may not change once the piece is built.
    size_t getBytes() const noexcept { return data.getSize() + sizeof (Piece) + bookkeepingBytes; }

    /** The piece as it was given. */
    juce::MemoryBlock expand() const;

    // A rough share of the map entry that finds the piece.
    static constexpr size_t bookkeepingBytes = 64;

    // Weak, so that a piece does not keep the store alive and can outlast it.
    std::weak_ptr<Shared> owner;
    // Its size is that of the bytes before compression, which expand() needs.
    PieceKey key;
    juce::MemoryBlock data;
    bool compressed = false;
};

struct SnapshotStore::Shared
{
    // Gives the piece for these bytes, shared if a snapshot still holds one, else new. Compression
    // runs for new pieces only, which makes a snapshot after a small edit cheap. Nothing here
    // locks: snapshots of one store must not be made or destroyed on two threads at once.
    std::shared_ptr<const Piece> intern (std::weak_ptr<Shared> self, PieceKind kind, const void* data, size_t size)
    {
        const PieceKey key { hashBytes (data, size), size, kind };
        if (const auto found = pieces.find (key); found != pieces.end())
            if (auto existing = found->second.lock())
                return existing;

        auto piece = std::make_shared<Piece> (std::move (self), key, data, size);
        pieces[key] = piece;
        bytesHeld += piece->getBytes();
        return piece;
    }

    std::unordered_map<PieceKey, std::weak_ptr<const Piece>, PieceKeyHash> pieces;
    size_t bytesHeld = 0;
};

SnapshotStore::Piece::Piece (std::weak_ptr<Shared> o, PieceKey k, const void* source, size_t size)
    : owner (std::move (o)), key (k)
{
    juce::MemoryOutputStream packed;
    {
        // The inner scope ends the zlib stream before the size of the result is read.
        juce::GZIPCompressorOutputStream zipper (packed, compressionLevel);
        zipper.write (source, size);
        zipper.flush();
    }

    // Random data does not shrink: it is kept as it came.
    compressed = packed.getDataSize() < size;
    // With 1000 bytes given, a result of 300 is kept compressed; one of 1000 or more is dropped
    // for the original bytes, and expand() then just copies them.
    if (compressed)
        data = packed.getMemoryBlock();
    else
        data.append (source, size);
}

SnapshotStore::Piece::~Piece()
{
    if (auto store = owner.lock())
    {
        store->bytesHeld -= getBytes();
        // The entry is erased only if it has expired, since a newer piece with the same key may
        // have taken its place.
        if (const auto found = store->pieces.find (key); found != store->pieces.end() && found->second.expired())
            store->pieces.erase (found);
    }
}

juce::MemoryBlock SnapshotStore::Piece::expand() const
{
    if (! compressed)
        return data;

    // The block is not cleared first, as the read fills it. The stream owns the memory stream it
    // is given, which reads from data without copying it.
    juce::MemoryBlock out (key.size, false);
    juce::GZIPDecompressorInputStream unzipper (new juce::MemoryInputStream (data, false), true,
                                                juce::GZIPDecompressorInputStream::zlibFormat, (juce::int64) key.size);
    const auto got = unzipper.read (out.getData(), out.getSize());
    jassert ((size_t) got == key.size);
    juce::ignoreUnused (got);
    return out;
}

//==============================================================================
SnapshotStore::SnapshotStore() : shared (std::make_shared<Shared>()) {}
// Snapshots hold the shared part themselves, so they stay usable after the store object is gone.
SnapshotStore::~SnapshotStore() = default;

size_t SnapshotStore::getBytesHeld() const noexcept { return shared->bytesHeld; }
int SnapshotStore::getNumPieces() const noexcept { return (int) shared->pieces.size(); }

//==============================================================================
namespace
{
    using PieceList = std::vector<std::shared_ptr<const SnapshotStore::Piece>>;

    class Cutter
    {
    public:
        Cutter (std::shared_ptr<SnapshotStore::Shared> s, PieceList& p) : store (std::move (s)), pieces (p) {}

        void addTree (const juce::XmlElement& e, Role role)
        {
            // Pieces are listed in the order the decoder meets them: a tree before the pieces
            // it holds.
            const size_t slot = pieces.size();
            // Holds the place by index, not by reference: write() may add pieces and make the
            // vector move. A root with blocks A (with a long state) and B gives root, A, A's text,
            // B.
            pieces.emplace_back();

            // A block's bytes go through one buffer, reused from block to block.
            juce::MemoryOutputStream rootOut;
            // The root needs a buffer of its own, as blocks are written while it is still open.
            // Blocks can share one because a FILTER inside a block is written in place and starts
            // no piece.
            auto& out = role == Role::filter ? filterOut : rootOut;
            out.reset();
            write (e, out, role);
            pieces[slot] = store->intern (store, PieceKind::tree, out.getData(), out.getDataSize());
        }

    private:
        // Writes mark, tag, attributes and children in the order in which Assembler::read() takes
        // them; a change to one needs the same change in the other. The role says what may be cut
        // out at this level, and below a plain element nothing is.
        void write (const juce::XmlElement& e, juce::MemoryOutputStream& out, Role role)
        {
            if (e.isTextElement())
            {
                out.writeByte (textMark);
                out.writeString (e.getText());
                return;
            }

            out.writeByte (elementMark);
            out.writeString (e.getTagName());
            const int numAttributes = e.getNumAttributes();
            out.writeCompressedInt (numAttributes);
            for (int i = 0; i < numAttributes; ++i)
            {
                out.writeString (e.getAttributeName (i));
                out.writeString (e.getAttributeValue (i));
            }

            out.writeCompressedInt (e.getNumChildElements());
            for (auto* child : e.getChildIterator())
            {
                if (role == Role::root && child->getTagName() == "FILTER")
                {
                    out.writeByte (treePieceMark);
                    addTree (*child, Role::filter);
                }
                else if (role == Role::filter && child->getTagName() == "STATE")
                {
                    // The STATE element itself stays in the block's piece; just the long texts
                    // directly inside it are cut out.
                    write (*child, out, Role::state);
                }
                else if (role == Role::state && child->isTextElement() && std::strlen (child->getText().toRawUTF8()) >= smallestTextPiece)
                {
                    // A block's state: the big part of a project, and mostly unchanged by an edit.
                    out.writeByte (textPieceMark);
                    const auto& text = child->getText();
                    // Length is counted in UTF-8 bytes, not characters: 128 characters of two
                    // bytes reach the 256. The terminating zero is not stored.
                    pieces.push_back (store->intern (store, PieceKind::text, text.toRawUTF8(), std::strlen (text.toRawUTF8())));
                }
                else
                {
                    write (*child, out, Role::plain);
                }
            }
        }

        std::shared_ptr<SnapshotStore::Shared> store;
        PieceList& pieces;
        juce::MemoryOutputStream filterOut;
    };

    class Assembler
    {
    public:
        explicit Assembler (const PieceList& p) : pieces (p) {}

        std::unique_ptr<juce::XmlElement> nextTree()
        {
            // The bytes must live until read() returns, as the stream does not copy them. A nested
            // tree gets its own stream, and only next is shared, so the outer tree goes on where
            // it stopped.
            const auto bytes = pieces[next++]->expand();
            juce::MemoryInputStream in (bytes, false);
            return read (in, (char) in.readByte());
        }

    private:
        std::unique_ptr<juce::XmlElement> read (juce::MemoryInputStream& in, char mark)
        {
            switch (mark)
            {
                case textMark:
                    return std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (in.readString()));

                case treePieceMark:
                    return nextTree();

                case textPieceMark:
                {
                    // The text has no terminating zero, so its length is passed along.
                    const auto bytes = pieces[next++]->expand();
                    return std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (
                        juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize())));
                }

                default:
                    break;
            }

            auto e = std::make_unique<juce::XmlElement> (in.readString());
            const int numAttributes = in.readCompressedInt();
            for (int i = 0; i < numAttributes; ++i)
            {
                // The name is read in a statement of its own: as two arguments of one call, name
                // and value could be read in either order.
                const auto name = in.readString();
                e->setAttribute (juce::Identifier (name), in.readString());
            }

            const int numChildren = in.readCompressedInt();
            XmlChildren::Appender children (*e);
            for (int i = 0; i < numChildren; ++i)
                children.add (read (in, (char) in.readByte()));
            children.finish();
            return e;
        }

        const PieceList& pieces;
        size_t next = 0;
    };
} // namespace

//==============================================================================
ProjectSnapshot::ProjectSnapshot() = default;

ProjectSnapshot::ProjectSnapshot (const juce::XmlElement& xml, SnapshotStore& s) : store (s.shared)
{
    Cutter (store, pieces).addTree (xml, Role::root);
    // Done before account(), which counts the list by its capacity: the same figure must come off
    // again later.
    pieces.shrink_to_fit();
    account (true);
}

ProjectSnapshot::~ProjectSnapshot()
{
    account (false);
}

ProjectSnapshot::ProjectSnapshot (ProjectSnapshot&& other) noexcept
    : pieces (std::move (other.pieces)), store (std::move (other.store))
{
    // The charge moves along with the list, and other, now without a store, takes nothing off when
    // destroyed. Its emptied list makes restore() give null.
    other.pieces.clear();
}

ProjectSnapshot& ProjectSnapshot::operator= (ProjectSnapshot&& other) noexcept
{
    if (this != &other)
    {
        // Takes off the charge for the old list while the old store is still at hand; the charge
        // for the new one came over with it.
        account (false);
        pieces = std::move (other.pieces);
        store = std::move (other.store);
        other.pieces.clear();
    }
    return *this;
}

void ProjectSnapshot::account (bool add) const noexcept
{
    if (store == nullptr)
        return;

    // The list and the object only, since the pieces are counted once in intern() however many
    // snapshots share them. 40 pointers of 16 bytes make 640 bytes plus the object.
    const size_t bytes = pieces.capacity() * sizeof (pieces.front()) + sizeof (ProjectSnapshot);
    if (add)
        store->bytesHeld += bytes;
    else
        store->bytesHeld -= bytes;
}

std::unique_ptr<juce::XmlElement> ProjectSnapshot::restore() const
{
    // A default-made or moved-from snapshot has no pieces; otherwise the first one is the root,
    // which pulls in the rest.
    if (pieces.empty())
        return nullptr;
    return Assembler (pieces).nextTree();
}

} // namespace brivota
