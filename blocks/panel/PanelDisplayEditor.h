#pragma once

#include <memory>

#include "blocks/panel/PanelDisplay.h"
#include "blocks/panel/PanelEditor.h"

namespace brivota
{

/** The Display's editor: the background colour, the picture fitted centred, stretched, filling
    or tiled, and a centred label on the mask colour with the text, the value and the note. An
    "Image" that names no picture, or whose data does not decode, leaves the rest drawn. */
class PanelDisplay::PanelDisplayEditor : public PanelEditor
{
public:
    explicit PanelDisplayEditor (PanelDisplay& block);
    ~PanelDisplayEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void propertyChanged (const juce::String& name, const juce::var& value) override;

    /** The text part, the value part and, on a line of its own, the note, as the switches say. */
    void updateText();

    /** One tile: the picture scaled by "TileScale", at most the editor's size. */
    void renderTile();

    /** The tile repeated from the top-left corner over the editor, at "ImageOpacity". */
    void renderTiledBackground();

    /** The size of one tile for a picture of the given size: each side scaled and truncated, at
        most the editor's, and 1 when below 2. */
    static juce::Point<int> tileSize (juce::Point<float> pictureSize, float scale, juce::Point<int> editorSize);

    juce::Label& getLabel() noexcept                 { return label; }
    juce::Drawable* getPicture() const noexcept      { return picture.get(); }
    const juce::Image& getTile() const noexcept      { return tile; }
    const juce::Image& getTiledBackground() const noexcept { return tiledBackground; }
    juce::RectanglePlacement getPlacement() const noexcept { return placement; }

protected:
    void addEditorRows (juce::Array<juce::PropertyComponent*>&) override;

private:
    void applyImage (const juce::String& id);
    void applyFill (int fill);
    bool isTiled();
    float readOpacity();

    PanelDisplay& block;
    juce::Label label;
    std::unique_ptr<juce::Drawable> picture, tileSource;
    juce::RectanglePlacement placement { juce::RectanglePlacement::centred };
    juce::Image tile, tiledBackground;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelDisplayEditor)
};

} // namespace brivota
