#pragma once

namespace brivota
{

class GraphHolderDocument;

/** A top-level window that holds the project document: the main window. Editors that act on
    the graph (the bus-layout window) find it among the desktop's windows. */
class GraphDocumentHolder
{
public:
    virtual ~GraphDocumentHolder() = default;

    /** The document, or null while the window has no content yet. */
    virtual GraphHolderDocument* getGraphHolderDocument() = 0;
};

} // namespace brivota
