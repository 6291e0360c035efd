// The ledger subcommands' output.
#include "ledger_commands.h"

#include <map>

namespace dglink {

namespace {

// Turns ledger rows into the operator's status text and a CSV export, without changing the ledger.
// PrintStatus tallies the rows in maps and prints the states in the order of kOrder; WriteExport
// writes a line per row, quoting text fields with CsvQuoted and raising state names with Upper.
std::string CsvQuoted(const std::string &s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string Upper(const char *s) {
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return out;
}

constexpr CodeState kOrder[] = {CodeState::Free, CodeState::Sent, CodeState::Ok, CodeState::Ng,
                                CodeState::Unknown};

} // namespace

void PrintStatus(const std::vector<LedgerRow> &rows, std::ostream &out) {
    std::map<CodeState, size_t> total;
    std::map<std::string, std::map<CodeState, size_t>> byStation;
    for (const LedgerRow &r : rows) {
        ++total[r.state];
        // A released code can be free and still carry its last station's name, so free rows are
        // left out of the station counts.
        if (r.state != CodeState::Free) ++byStation[r.station][r.state];
    }
    out << "codes: " << rows.size();
    for (CodeState s : kOrder)
        out << ", " << StateName(s) << " " << total[s];
    out << "\n";
    for (const auto &[station, counts] : byStation) {
        out << "station " << station << ":";
        for (CodeState s : kOrder)
            if (s != CodeState::Free) {
                // find is used because counts is const here; a state in which the station has no
                // codes prints as 0.
                auto it = counts.find(s);
                out << " " << StateName(s) << " " << (it == counts.end() ? 0 : it->second);
            }
        out << "\n";
    }
    if (total[CodeState::Sent] + total[CodeState::Unknown] > 0)
        out << "codes in sent or unknown are never given again by themselves: check the "
               "device (tad.serial / SERIAL NO), then 'dglink ledger release CODE'\n";
}

void WriteExport(const std::vector<LedgerRow> &rows, std::ostream &out) {
    out << "time,code,answer,detail,station,device\n";
    for (const LedgerRow &r : rows) {
        // A code without an answer time shows its send time; one never given has neither, and the
        // field is empty.
        const std::string &time = r.doneAt.empty() ? r.sentAt : r.doneAt;
        out << CsvQuoted(time) << "," << CsvQuoted(r.code) << "," << Upper(StateName(r.state))
            << "," << CsvQuoted(r.detail) << "," << CsvQuoted(r.station) << ","
            << CsvQuoted(r.device) << "\n";
    }
}

} // namespace dglink
