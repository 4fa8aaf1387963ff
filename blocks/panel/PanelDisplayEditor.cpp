/*
 * Shows the block's text, value and note in a label over a background colour and a picture. The
 * picture is either a child component fitted to the editor or, when tiled, hidden and replaced by
 * an image that paint draws. Tiling runs in stages: tileSource is rendered into tile, and tile is
 * repeated into tiledBackground, so a change to one stage means redoing those after it, in that
 * order. Property changes arrive in propertyChanged, which redoes only the stages they touch.
 */
#include "blocks/panel/PanelDisplayEditor.h"

#include <cmath>

#include "framework/AssetsStore.h"
#include "framework/ColourButtonPropertyComponent.h"
#include "framework/HashName.h"
#include "framework/PropertyComponents.h"
#include "framework/SafeImageFile.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

namespace
{
// The "ImageFill" value of the "Tile" choice in addEditorRows; applyFill handles it in its default
// branch.
constexpr int tiled = 2;
} // namespace

PanelDisplay::PanelDisplayEditor::PanelDisplayEditor (PanelDisplay& b)
    : PanelEditor (b), block (b)
{
    addAndMakeVisible (label);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);

    // Runs resized() at once. No picture exists yet, so only the label gets its bounds.
    setSize (256, 64);
    startListening ({ "Colour", "TextColour" });
    updateText();
    // The editor is kept as an image and redrawn only where it was invalidated, so a change to
    // what paint uses needs a repaint().
    setBufferedToImage (true);
}

PanelDisplay::PanelDisplayEditor::~PanelDisplayEditor() = default;

bool PanelDisplay::PanelDisplayEditor::isTiled()
{
    return PropertyFollower::toNumber (getProperty ("ImageFill", 0)) == tiled;
}

float PanelDisplay::PanelDisplayEditor::readOpacity()
{
    const double o = PropertyFollower::toNumber (getProperty ("ImageOpacity", 1.0));
    // NaN is tested first because clamping cannot be relied on to remove it. Numbers outside the
    // range are clamped, so 1.5 gives 1.
    return std::isnan (o) ? 1.0f : (float) juce::jlimit (0.0, 1.0, o);
}

void PanelDisplay::PanelDisplayEditor::paint (juce::Graphics& g)
{
    const juce::Colour background (block.colour);
    if (background.getAlpha() != 0)
        g.fillAll (background);

    // Only the tiled picture is drawn here; a fitted one is a child and paints itself. The opacity
    // is already in tiledBackground and must not be applied again.
    if (picture != nullptr && isTiled() && tiledBackground.isValid() && ! g.getClipBounds().isEmpty())
        g.drawImageAt (tiledBackground, 0, 0);
}

void PanelDisplay::PanelDisplayEditor::resized()
{
    if (picture != nullptr)
    {
        // The tiled background has the editor's size and is rebuilt for a new one. A fitted
        // picture only needs a new transform.
        if (isTiled())
            renderTiledBackground();
        else
            picture->setTransformToFit (getLocalBounds().toFloat(), placement);
    }
    label.setBounds (getLocalBounds());
}

void PanelDisplay::PanelDisplayEditor::propertyChanged (const juce::String& name, const juce::var& value)
{
    switch (hashName (name))
    {
        case hashName ("MaskColour"):
            // The label lies in front of the picture, so its background colour covers the picture
            // but stays behind the text.
            label.setColour (juce::Label::backgroundColourId, juce::Colour (PanelBlock::colourFromText (value)));
            label.setColour (juce::Label::textColourId, juce::Colour (block.textColour));
            break;

        case hashName ("TextColour"):
            label.setColour (juce::Label::textColourId, juce::Colour (PanelBlock::colourFromText (value)));
            break;

        case hashName ("Image"):
            applyImage (value.toString());
            repaint();
            break;

        case hashName ("Value"):
            // The label takes the value from the block's atomic, not from this property, so it may
            // already show a newer one.
            if ((bool) block.showValue.getValue())
                updateText();
            break;

        case hashName ("Text"):
            if ((bool) block.showText.getValue())
                updateText();
            break;

        case hashName ("ShowText"):
        case hashName ("ShowValue"):
        case hashName ("ShowNote"):
        case hashName ("Note"):
            updateText();
            break;

        case hashName ("ImageFill"):
        {
            const double m = PropertyFollower::toNumber (value);
            // Fractions are dropped, and anything outside 0 to 3 becomes -1: 7 gives -1, and so
            // does NaN, which fails both comparisons. Checking before the cast matters, as
            // converting NaN or a huge number to int is undefined.
            applyFill (m >= 0.0 && m <= 3.0 ? (int) m : -1);
            break;
        }

        case hashName ("Colour"):
            repaint();
            break;

        case hashName ("ImageOpacity"):
            // The tiled background holds the opacity in its pixels and has to be rendered again.
            // The child's alpha is set even while it is hidden, so it is right when tiling ends.
            if (isTiled())
                renderTiledBackground();
            if (picture != nullptr)
                picture->setAlpha (readOpacity());
            repaint();
            break;

        case hashName ("FontSize"):
            // Uses the block's parsed size, which is kept within 5 to 100, rather than the raw
            // property.
            label.setFont (label.getFont().withHeight (block.fontSize));
            break;

        case hashName ("TileScale"):
            // Without tiling nothing shown depends on the scale; applyFill renders the tile with
            // the current scale when tiling is chosen.
            if (tileSource != nullptr && isTiled())
            {
                renderTile();
                renderTiledBackground();
                repaint();
            }
            break;

        default:
            break;
    }
}

void PanelDisplay::PanelDisplayEditor::applyFill (int fill)
{
    switch (fill)
    {
        case 0: placement = juce::RectanglePlacement::centred; break;
        case 1: placement = juce::RectanglePlacement::stretchToFit; break;
        case 3: placement = juce::RectanglePlacement::fillDestination; break;
        default: renderTile(); break;   // Tile, or a fitting that names none: the placement stays
    }

    if (picture != nullptr)
        picture->setVisible (fill != tiled);
    // Comes after the switch because it uses the results: it fits the picture with the new
    // placement or builds the tiled background from the new tile.
    resized();
    repaint();
}

void PanelDisplay::PanelDisplayEditor::applyImage (const juce::String& id)
{
    // Everything made from the old picture is dropped before the lookup, so an id that cannot be
    // found or decoded leaves no picture instead of the previous one.
    if (picture != nullptr)
        removeChildComponent (picture.get());
    picture.reset();
    tileSource.reset();
    tile = {};
    tiledBackground = {};

    auto* asset = findImageAsset (id);
    // Only assets with embedded data are shown; other storage makes the cast null and ends here
    // with no picture.
    auto* embedded = asset != nullptr ? dynamic_cast<AssetsStore::Asset::Embedded*> (asset->storage.get()) : nullptr;
    if (embedded == nullptr)
        return;

    // A picture, else SVG text.
    if (auto image = SafeImageFile::decodeBuiltIn (embedded->data, (size_t) embedded->size); image.isValid())
        picture = std::make_unique<juce::DrawableImage> (image);
    else if (auto svg = juce::parseXMLIfTagMatches (juce::String::createStringFromData (embedded->data, embedded->size), "svg"))
        picture = juce::Drawable::createFromSVG (*svg);
    if (picture == nullptr)
        return;

    // Copied before alpha and transform are set on the child, so tiles are drawn from an unfaded,
    // unplaced original.
    tileSource = picture->createCopy();
    picture->setBufferedToImage (true);
    // Added without being made visible, because the fitting below decides that. Moving it to the
    // back keeps the label on top.
    addChildComponent (*picture);
    picture->toBack();
    picture->setInterceptsMouseClicks (false, false);

    if (isTiled())
    {
        picture->setVisible (false);
        renderTile();
    }
    else
    {
        picture->setVisible (true);
    }
    picture->setAlpha (readOpacity());
    // Needed last: it fits the new child, or fills tiledBackground from the tile just rendered.
    resized();
}

// Scales each side of the picture and limits it to the editor's. In a 256 by 64 editor, a 100 by
// 40 picture gives 50 by 20 at scale 0.5, and 200 by 64 at scale 2, where the height of 80 is over
// the limit.
juce::Point<int> PanelDisplay::PanelDisplayEditor::tileSize (juce::Point<float> pictureSize, float scale,
                                                             juce::Point<int> editorSize)
{
    auto side = [scale] (float length, int limit)
    {
        const float scaled = length * scale;
        // Truncated; a size that is no number, or beyond an int, takes the limit.
        int n = std::isfinite (scaled) && scaled < (float) limit ? (int) scaled : limit;
        // Zero and negative sizes also end as 1, so the tile image has at least one pixel each
        // way.
        return n < 2 ? 1 : n;
    };
    return { side (pictureSize.x, editorSize.x), side (pictureSize.y, editorSize.y) };
}

void PanelDisplay::PanelDisplayEditor::renderTile()
{
    if (tileSource == nullptr)
        return;

    const double s = PropertyFollower::toNumber (getProperty ("TileScale", 1.0));
    const float scale = (float) s;
    const auto bounds = tileSource->getDrawableBounds();
    const auto size = tileSize ({ bounds.getWidth(), bounds.getHeight() }, scale, { getWidth(), getHeight() });

    tile = juce::Image (juce::Image::ARGB, size.x, size.y, true);
    juce::Graphics g (tile);
    // Scaled onto its full area; what lies beyond the tile is cut.
    const juce::Rectangle<float> area (0.0f, 0.0f, bounds.getWidth() * scale, bounds.getHeight() * scale);
    // A zero, negative or non-finite scale draws nothing and leaves the tile transparent. For the
    // 100 by 40 picture at scale 2 the area is 200 by 80, so the lowest 16 rows fall outside a
    // tile 64 high.
    if (! area.isEmpty() && area.isFinite())
        tileSource->drawWithin (g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void PanelDisplay::PanelDisplayEditor::renderTiledBackground()
{
    // An image needs a size and the fill needs a tile. Without them the background is emptied, and
    // paint skips it by its isValid() check.
    if (getWidth() <= 0 || getHeight() <= 0 || ! tile.isValid())
    {
        tiledBackground = {};
        return;
    }

    tiledBackground = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    juce::Graphics g (tiledBackground);
    // Tiles start at the top left corner and are cut at the right and bottom edges. The opacity
    // goes in here, once for the whole background.
    g.setTiledImageFill (tile, 0, 0, readOpacity());
    g.fillAll();
}

void PanelDisplay::PanelDisplayEditor::updateText()
{
    // The note brings its own line break, while text and value are joined with nothing between:
    // text "Gain ", value 0.5 and note "main" give "Gain 0.5" with "main" below.
    const auto note = (bool) block.showNote.getValue() ? "\n" + getProperty ("Note", {}).toString() : juce::String();
    const auto valuePart = (bool) block.showValue.getValue() ? block.getValueText() : juce::String();
    const auto textPart = (bool) block.showText.getValue() ? block.text : juce::String();
    label.setText (textPart + valuePart + note, juce::dontSendNotification);
}

void PanelDisplay::PanelDisplayEditor::addEditorRows (juce::Array<juce::PropertyComponent*>& components)
{
    addImageRow (components, block.image, AssetsStore::displayKind, "Image", "Image");
    // The numbers pair with the names by position and must match the cases in applyFill and the
    // tiled constant.
    components.add (new ChoicePropertyComponent (block.imageFill, this, "ImageFill", "Img fitting",
                                                 { "Centered", "Stretch", "Tile", "Fill" }, { 0, 1, 2, 3 }));
    components.add (new SliderPropertyComponent (this, "ImageOpacity", "Img opacity", 0.0, 1.0, 0.0, false));
    // The lowest scale is above zero, so the slider cannot ask for an empty tile: a 100 pixel side
    // at 0.01 still gives 1 pixel.
    components.add (new SliderPropertyComponent (this, "TileScale", "Tile scale", 0.01, 4.0, 0.01, false));
    components.add (new ColourButtonPropertyComponent (this, "Colour", "Back Colour", true));
    components.add (new ColourButtonPropertyComponent (this, "MaskColour", "Mask colour", true));
    components.add (new ColourButtonPropertyComponent (this, "TextColour", "Text colour", true));
    components.add (new NumericalPropertyComponent (this, "FontSize", "Font size", true));
    components.add (new BooleanPropertyComponent (block.showText, this, "ShowText", "Show text"));
    components.add (new BooleanPropertyComponent (block.showNote, this, "ShowNote", "Show note"));
    components.add (new BooleanPropertyComponent (block.showValue, this, "ShowValue", "Show value"));
}

} // namespace brivota
