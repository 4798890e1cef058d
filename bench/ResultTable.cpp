#include "bench/ResultTable.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace quillon::bench {

namespace {

struct Medians {
    double wall = 0;
    double cpu = 0;
    double system = 0;
    double peakMiB = 0;
};

double Median(const std::vector<ChildResult>& runs,
              const std::function<double(const ChildResult&)>& value) {
    std::vector<double> values;
    values.reserve(runs.size());
    for (const ChildResult& run : runs) {
        values.push_back(value(run));
    }
    std::sort(values.begin(), values.end());
    if (values.empty()) {
        return 0;
    }
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Medians MediansOf(const std::vector<ChildResult>& runs) {
    return {Median(runs, [](const ChildResult& r) { return r.wallSeconds; }),
            Median(runs, [](const ChildResult& r) { return r.userSeconds + r.systemSeconds; }),
            Median(runs, [](const ChildResult& r) { return r.systemSeconds; }),
            Median(runs, [](const ChildResult& r) { return r.peakMiB; })};
}

const char* NameOf(Client client) {
    switch (client) {
    case Client::QuillonFirst:
        return "quillon, empty store";
    case Client::QuillonAgain:
        return "quillon, nothing new";
    case Client::ReferenceOne:
        return "reference, one RETR at a time";
    case Client::ReferencePipelined:
        return "reference, all RETRs at once";
    case Client::ReferenceListing:
        return "reference, listing only";
    case Client::QuillonBesideWriter:
        return "quillon, empty, beside a writer";
    case Client::QuillonStartUp:
        return "quillon, start-up, connected";
    }
    return "";
}

// The reference each Quillon row is measured against: the one doing the same work.
std::optional<Client> LikeForLike(Client client) {
    switch (client) {
    case Client::QuillonFirst:
        return Client::ReferenceOne;
    case Client::QuillonAgain:
        return Client::ReferenceListing;
    case Client::QuillonBesideWriter:
        return Client::QuillonFirst; // the same check without the writer
    default:
        return std::nullopt;
    }
}

std::string Ratio(double numerator, double denominator) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", denominator > 0 ? numerator / denominator : 0.0);
    return text;
}

void PrintRow(const CaseResult& result, Client client, std::FILE* out) {
    if (result.Of(client).empty()) {
        return; // a case that leaves this client out
    }
    const Medians medians = MediansOf(result.Of(client));
    std::string likeRatio = "";
    std::string pipelinedRatio = "";
    if (const std::optional<Client> reference = LikeForLike(client)) {
        likeRatio = Ratio(medians.wall, MediansOf(result.Of(*reference)).wall);
    }
    if (client == Client::QuillonFirst || client == Client::QuillonBesideWriter) {
        pipelinedRatio = Ratio(medians.wall, MediansOf(result.Of(Client::ReferencePipelined)).wall);
    }
    const double perMessageMs = medians.wall * 1000.0 / std::max<uint32_t>(result.messages, 1);
    std::fprintf(out, "%-16s %-30s %9.3f %8.3f %8.3f %9.1f %9.4f %7s %7s\n", result.label.c_str(),
                 NameOf(client), medians.wall, medians.cpu, medians.system, medians.peakMiB,
                 perMessageMs, likeRatio.c_str(), pipelinedRatio.c_str());
}

} // namespace

void PrintResultTable(const std::vector<CaseResult>& cases, int runs, std::FILE* out) {
    std::fprintf(out, "%-16s %-30s %9s %8s %8s %9s %9s %7s %7s\n", "mailbox", "client", "wall s",
                 "CPU s", "sys s", "peak MiB", "ms/msg", "x ref", "x pipe");
    for (const CaseResult& result : cases) {
        for (const Client client :
             {Client::QuillonFirst, Client::ReferenceOne, Client::ReferencePipelined,
              Client::QuillonBesideWriter, Client::QuillonAgain, Client::ReferenceListing,
              Client::QuillonStartUp}) {
            PrintRow(result, client, out);
        }
    }
    std::fprintf(out,
                 "\nMedians of %d runs. wall: from the client's start to its exit; CPU: user and "
                 "system time;\npeak: maximum resident size; ms/msg: wall time per message (per "
                 "listed id when nothing\nis new). x ref: Quillon's wall time over the reference "
                 "doing the same work (one RETR at\na time, or the listing only; beside a writer: "
                 "Quillon alone); x pipe: over the reference\nthat sends every RETR at once. The "
                 "writer rewrites a file of 256 MiB on the same file\nsystem without syncing it. "
                 "Start-up: from the start to the connection, seen by a listener on\nloopback "
                 "(an earlier run made the store); CPU and peak of the whole run.\n",
                 runs);
}

} // namespace quillon::bench
