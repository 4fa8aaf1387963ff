#include "lua/exports/ScriptGraphicsContexts.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "lua/exports/ScriptImages.h"

namespace brivota::scriptexports
{
namespace
{
struct Context
{
    // Set for a Graphics made by create: the context it draws through, which it does not own.
    std::unique_ptr<juce::LowLevelGraphicsContext> ownedContext;
    std::unique_ptr<juce::Graphics> ownedGraphics;
    // The states the script opened, innermost last; a transparency layer holds the charge for
    // its image.
    struct State
    {
        bool layer;
        std::unique_ptr<ScriptMemory::Charge> charge;
    };
    std::vector<State> open;
};

std::mutex& contextsMutex()
{
    static std::mutex m;
    return m;
}

// Never destroyed: Graphics a script left undeleted are not torn down after JUCE has shut down.
std::map<const void*, Context>& contexts()
{
    static auto* all = new std::map<const void*, Context>();
    return *all;
}

Context* find (const void* g)
{
    const auto found = contexts().find (g);
    return found != contexts().end() ? &found->second : nullptr;
}

// Pops the innermost state; a layer is laid on, a save restored.
void close (juce::Graphics& g, Context& c)
{
    const auto layer = c.open.back().layer;
    c.open.pop_back();
    if (layer)
        g.endTransparencyLayer();
    else
        g.restoreState();
}

} // namespace

juce::Graphics* ScriptGraphicsContexts::create (const juce::Image& image)
{
    if (! image.isValid())
        return nullptr;
    Context c;
    c.ownedContext = image.createLowLevelContext();
    if (c.ownedContext == nullptr)
        return nullptr;
    c.ownedGraphics = std::make_unique<juce::Graphics> (*c.ownedContext);
    auto* g = c.ownedGraphics.get();
    const std::lock_guard<std::mutex> guard (contextsMutex());
    contexts().emplace (g, std::move (c));
    return g;
}

bool ScriptGraphicsContexts::destroy (void* graphics)
{
    Context gone;
    {
        const std::lock_guard<std::mutex> guard (contextsMutex());
        const auto found = contexts().find (graphics);
        if (found == contexts().end() || found->second.ownedGraphics == nullptr)
            return false;
        gone = std::move (found->second);
        contexts().erase (found);
    }
    // The Graphics first: it refers to the context.
    gone.ownedGraphics.reset();
    gone.ownedContext.reset();
    return true;
}

void ScriptGraphicsContexts::saveState (juce::Graphics& g)
{
    const std::lock_guard<std::mutex> guard (contextsMutex());
    if (auto* c = find (&g))
    {
        g.saveState();
        c->open.push_back ({ false, nullptr });
    }
}

void ScriptGraphicsContexts::restoreState (juce::Graphics& g)
{
    // As JUCE restores: an open layer on top is dropped, not laid on.
    const std::lock_guard<std::mutex> guard (contextsMutex());
    if (auto* c = find (&g); c != nullptr && ! c->open.empty())
    {
        c->open.pop_back();
        g.restoreState();
    }
}

void ScriptGraphicsContexts::beginTransparencyLayer (juce::Graphics& g, float opacity)
{
    // Counted (and refused past the script's ceiling) before the lock: a refusal is logged.
    auto charge = chargeForLayer ("Graphics_beginTransparencyLayer", g);
    if (charge == nullptr)
        return;
    const std::lock_guard<std::mutex> guard (contextsMutex());
    if (auto* c = find (&g))
    {
        g.beginTransparencyLayer (opacity);
        c->open.push_back ({ true, std::move (charge) });
    }
}

void ScriptGraphicsContexts::endTransparencyLayer (juce::Graphics& g)
{
    const std::lock_guard<std::mutex> guard (contextsMutex());
    if (auto* c = find (&g); c != nullptr && ! c->open.empty() && c->open.back().layer)
        close (g, *c);
}

ScriptGraphicsContexts::Lending::Lending (juce::Graphics& g) : graphics (g)
{
    const std::lock_guard<std::mutex> guard (contextsMutex());
    lent = contexts().emplace (&g, Context {}).second;
}

ScriptGraphicsContexts::Lending::~Lending()
{
    if (! lent)
        return;
    const std::lock_guard<std::mutex> guard (contextsMutex());
    if (auto* c = find (&graphics))
    {
        while (! c->open.empty())
            close (graphics, *c);
        contexts().erase (&graphics);
    }
}

} // namespace brivota::scriptexports
