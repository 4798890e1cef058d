// Command tables and the route a command takes: the active view, the document, the frame, the
// application. The first table with a handler for the command handles it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>

namespace quillon {

class CommandTable {
public:
    void OnCommand(int id, std::function<void()> handler);
    // A state handler: decides whether the command is enabled.
    void OnUpdateCommand(int id, std::function<bool()> isEnabled);

    bool HasHandler(int id) const { return m_handlers.count(id) != 0; }
    // Runs the handler for the command; false when the table has none.
    bool Dispatch(int id) const;
    // The state handler's answer; empty when the table has no state handler for the command.
    std::optional<bool> UpdateState(int id) const;

private:
    std::map<int, std::function<void()>> m_handlers;
    std::map<int, std::function<bool()>> m_stateHandlers;
};

// The tables in routing order; null entries are skipped.
using CommandRoute = std::span<const CommandTable* const>;

// Runs the first handler for the command along the route; false when none has one.
bool RouteCommand(CommandRoute route, int id);

// The first state handler along the route decides; without one, a command is enabled when some
// table on the route handles it.
bool IsCommandEnabled(CommandRoute route, int id);

} // namespace quillon
