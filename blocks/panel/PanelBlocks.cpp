/*
 * Registers the slider, knob, button, grid, display and meter panel blocks with the given plugin
 * format in a single call, identifying each by its class alone.
 */
#include "blocks/panel/PanelBlocks.h"

#include "blocks/panel/PanelButton.h"
#include "blocks/panel/PanelDisplay.h"
#include "blocks/panel/PanelGrid.h"
#include "blocks/panel/PanelKnob.h"
#include "blocks/panel/PanelMeter.h"
#include "blocks/panel/PanelSlider.h"
#include "framework/InternalPluginFormat.h"

namespace brivota
{

void registerPanelBlocks (InternalPluginFormat& format)
{
    format.registerBlock<PanelSlider>();
    format.registerBlock<PanelKnob>();
    format.registerBlock<PanelButton>();
    format.registerBlock<PanelGrid>();
    format.registerBlock<PanelDisplay>();
    format.registerBlock<PanelMeter>();
}

} // namespace brivota
