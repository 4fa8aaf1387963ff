#pragma once

#include <memory>
#include <vector>
#include <juce_core/juce_core.h>

namespace brivota
{

/** Where project snapshots keep their pieces: each distinct piece is held once, compressed,
    however many snapshots use it, and goes when the last of them goes.

    Message thread only. */
class SnapshotStore
{
public:
    SnapshotStore();
    ~SnapshotStore();

    /** Bytes held now by the pieces and by the snapshots' piece lists. */
    size_t getBytesHeld() const noexcept;

    /** Distinct pieces held now. */
    int getNumPieces() const noexcept;

    struct Piece;
    struct Shared;

private:
    friend class ProjectSnapshot;
    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE (SnapshotStore)
};

//==============================================================================
/** A project XML kept for the undo history in little memory, restored exactly.

    The tree is cut into pieces: the root with its wires, tabs and view attributes; each
    "FILTER" without its state text; each state text. Every piece is stored in the store once,
    found again by its content, so that a block whose state did not change since an earlier
    snapshot costs nothing more than a reference: what a snapshot adds follows what changed.
    Restoring builds the same tree, attribute for attribute and text for text, so that it writes
    out byte for byte as the XML it was taken from. */
class ProjectSnapshot
{
public:
    ProjectSnapshot();
    ProjectSnapshot (const juce::XmlElement& projectXml, SnapshotStore& store);
    ~ProjectSnapshot();

    ProjectSnapshot (ProjectSnapshot&&) noexcept;
    ProjectSnapshot& operator= (ProjectSnapshot&&) noexcept;

    bool isEmpty() const noexcept { return pieces.empty(); }

    /** The XML it was taken from; null for an empty snapshot. */
    std::unique_ptr<juce::XmlElement> restore() const;

private:
    void account (bool add) const noexcept;

    std::vector<std::shared_ptr<const SnapshotStore::Piece>> pieces;
    std::shared_ptr<SnapshotStore::Shared> store;

    JUCE_DECLARE_NON_COPYABLE (ProjectSnapshot)
};

} // namespace brivota
