#pragma once

#include "app/TitleBarComponent.h"

namespace brivota
{

/** Stop and play, the project's tempo and its time signature, in the title bar.

    The tempo is dragged (a pixel a beat per minute, up or right) or typed after a double click,
    and kept within 1 to 400; the numerator and denominator are picked from menus. Each change
    goes to the document's "bpm", "timeSigN" and "timeSigD" and to the device player. The
    transport toggles follow only this bar's own buttons. Message thread only. */
class TitleBarComponent::TransportBar : public juce::Component,
                                        public juce::Button::Listener
{
public:
    static constexpr double minimumTempo = 1.0;
    static constexpr double maximumTempo = 400.0;

    explicit TransportBar (UIRoot&);
    ~TransportBar() override;

    /** Tempo and time signature from the document into the labels and the player. */
    void updateFromDocument();

    /** Runs after the tempo text changed (typed or dragged): the text is held to 1 to 400 and
        the tempo stored; an empty text stores nothing. The label then shows what was stored. */
    void tempoTextChanged();

    /** A choice of a time signature menu (0: dismissed) for its label, "N" the numerator. */
    static void timeSignatureChosen (int result, juce::Label* label);

    /** The tempo as text: whole numbers without decimals. */
    static juce::String tempoToText (double bpm);

    ShapeButton& getStopButton() noexcept { return stopButton; }
    ShapeButton& getPlayButton() noexcept { return playButton; }
    juce::Label& getTempoLabel() noexcept { return tempoLabel; }
    juce::Label& getTempoCaption() noexcept { return tempoCaption; }
    juce::Label& getNumeratorLabel() noexcept { return numeratorLabel; }
    juce::Label& getSlashLabel() noexcept { return slashLabel; }
    juce::Label& getDenominatorLabel() noexcept { return denominatorLabel; }
    juce::Label& getTimingCaption() noexcept { return timingCaption; }

    //==============================================================================
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    /** The numerator and denominator now stored in the document, handed to the player. */
    void sendTimeSignatureToPlayer();

    ShapeButton stopButton { "Stop", "Stop" };
    ShapeButton playButton { "Play", "Play" };
    juce::Label tempoLabel { {}, "120" };
    juce::Label tempoCaption { {}, "Tempo" };
    juce::Label numeratorLabel { "N", "4" };
    juce::Label slashLabel { {}, "/" };
    juce::Label denominatorLabel { "D", "4" };
    juce::Label timingCaption { {}, "Timing" };
    juce::PopupMenu numeratorMenu;
    juce::PopupMenu denominatorMenu;
    juce::Point<int> pressPosition;
    double tempoAtPress = 120.0;
    UIRoot& uiRoot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportBar)
};

} // namespace brivota
