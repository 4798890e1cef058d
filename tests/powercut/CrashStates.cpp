#include "tests/powercut/CrashStates.h"

#include <set>
#include <unordered_set>

namespace quillon::test {

namespace {

class Collector {
public:
    Collector(const Recording& recording, CrashStates& states)
        : m_recording(recording), m_states(states) {}

    // The server had the check's QUIT after `cut` operations: a cut right then may have come
    // before or after it carried the deletions out.
    void Add(const CrashImage& image, std::size_t cut, const std::string& where) {
        const std::size_t quitAt = m_recording.quitAt;
        const bool deletes = !m_recording.deleted.empty();
        for (const bool done : {false, true}) {
            if (done ? (!deletes || cut < quitAt) : (deletes && cut > quitAt)) {
                continue;
            }
            ++m_states.considered;
            if (m_seen.insert((done ? "deleted\n" : "kept\n") + Fingerprint(image)).second) {
                m_states.states.push_back(
                    {where + (done ? ", the server's deletions done" : ""), image, done});
            }
        }
    }

private:
    const Recording& m_recording;
    CrashStates& m_states;
    std::unordered_set<std::string> m_seen;
};

// Each choice of the folders, or with many of them each alone and all together.
std::vector<std::set<std::size_t>>
EarlyChoices(const std::vector<CrashModel::PendingFolder>& pending) {
    constexpr std::size_t kEveryChoiceUpTo = 4;
    std::vector<std::set<std::size_t>> choices;
    if (pending.size() <= kEveryChoiceUpTo) {
        for (unsigned bits = 1; bits < (1U << pending.size()); ++bits) {
            std::set<std::size_t>& choice = choices.emplace_back();
            for (std::size_t i = 0; i < pending.size(); ++i) {
                if ((bits & (1U << i)) != 0) {
                    choice.insert(i);
                }
            }
        }
        return choices;
    }
    std::set<std::size_t> all;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        choices.push_back({i});
        all.insert(i);
    }
    choices.push_back(all);
    return choices;
}

// The states of one cut in which some folders were written early.
void AddEarlyFolders(const CrashModel& model, std::size_t cut, const std::string& where,
                     Collector& collector, CrashStates& states) {
    const std::vector<CrashModel::PendingFolder> pending = model.PendingFolders();
    for (const std::set<std::size_t>& choice : EarlyChoices(pending)) {
        std::set<std::size_t> nodes;
        std::string description = where + " with the entries of ";
        const std::size_t first = description.size();
        for (const std::size_t i : choice) {
            nodes.insert(pending[i].node);
            description.append(description.size() == first ? "" : ", ").append(pending[i].path);
        }
        ++states.early;
        collector.Add(model.Image(std::nullopt, nodes), cut, description.append(" written early"));
    }
}

std::string After(std::size_t cut, const Recording& recording) {
    return "after operation " + std::to_string(cut) + " of " +
           std::to_string(recording.operations.size()) + " (" +
           Describe(recording.operations[cut - 1]) + ")";
}

} // namespace

CrashStates CrashStatesOf(CrashModel model, const Recording& recording) {
    CrashStates states;
    Collector collector(recording, states);
    collector.Add(model.Image(), 0, "before the first operation");
    states.points = recording.operations.size() + 1;
    for (std::size_t cut = 1; cut <= recording.operations.size(); ++cut) {
        const Operation& operation = recording.operations[cut - 1];
        if (!model.Apply(operation)) {
            states.problem = model.problem();
            return states;
        }
        collector.Add(model.Image(), cut, After(cut, recording));
        AddEarlyFolders(model, cut, After(cut, recording), collector, states);
        if (operation.kind != OperationKind::Write) {
            continue;
        }
        for (const uint64_t point : TearPoints(operation)) {
            ++states.torn;
            collector.Add(model.Image(TornWrite{&operation, point}), cut,
                          After(cut, recording) + " torn at byte " + std::to_string(point));
        }
    }
    return states;
}

} // namespace quillon::test
