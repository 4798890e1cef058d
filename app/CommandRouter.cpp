#include "app/CommandRouter.h"

#include <utility>

namespace quillon {

void CommandTable::OnCommand(int id, std::function<void()> handler) {
    m_handlers[id] = std::move(handler);
}

void CommandTable::OnUpdateCommand(int id, std::function<bool()> isEnabled) {
    m_stateHandlers[id] = std::move(isEnabled);
}

bool CommandTable::Dispatch(int id) const {
    const auto handler = m_handlers.find(id);
    if (handler == m_handlers.end()) {
        return false;
    }
    handler->second();
    return true;
}

std::optional<bool> CommandTable::UpdateState(int id) const {
    const auto handler = m_stateHandlers.find(id);
    if (handler == m_stateHandlers.end()) {
        return std::nullopt;
    }
    return handler->second();
}

bool RouteCommand(CommandRoute route, int id) {
    for (const CommandTable* table : route) {
        if (table && table->Dispatch(id)) {
            return true;
        }
    }
    return false;
}

bool IsCommandEnabled(CommandRoute route, int id) {
    for (const CommandTable* table : route) {
        if (table) {
            if (const std::optional<bool> state = table->UpdateState(id)) {
                return *state;
            }
        }
    }
    for (const CommandTable* table : route) {
        if (table && table->HasHandler(id)) {
            return true;
        }
    }
    return false;
}

} // namespace quillon
