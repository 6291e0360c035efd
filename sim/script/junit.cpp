// JUnit XML output with tinyxml2.
#include "script/junit.h"

#include <tinyxml2.h>

#include <cstdio>
#include <string>

namespace sim {

namespace {

// Called only for a run that did not pass, so the default stands for the failures other than a
// hang or a bad script.
const char *FailureType(ScriptResult r) {
    switch (r) {
    case kScriptHung:
        return "hung";
    case kScriptBad:
        return "bad script";
    default:
        return "failed expectation";
    }
}

} // namespace

std::string WriteJunit(const std::string &path, const std::string &scriptName,
                       const RunRecord &record) {
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement *suites = doc.NewElement("testsuites");
    doc.InsertEndChild(suites);
    tinyxml2::XMLElement *suite = suites->InsertNewChildElement("testsuite");
    // A run that did not pass counts either as an error, when the script is bad, or as a failure,
    // never both. The child element chosen below follows the same split, and MergeJunit counts by
    // those elements.
    bool failed = record.result != kScriptPassed;
    suite->SetAttribute("name", "dgsim");
    suite->SetAttribute("tests", 1);
    suite->SetAttribute("failures", failed && record.result != kScriptBad ? 1 : 0);
    suite->SetAttribute("errors", record.result == kScriptBad ? 1 : 0);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", record.seconds);
    suite->SetAttribute("time", seconds);
    tinyxml2::XMLElement *test = suite->InsertNewChildElement("testcase");
    test->SetAttribute("name", scriptName.c_str());
    test->SetAttribute("classname", "scenario");
    test->SetAttribute("time", seconds); // virtual seconds: runs are deterministic
    // Zero means that there is no count to report, and the properties element is then left out.
    if (record.instructions) {           // the program ran on the emulated processor (dgsim --elf)
        tinyxml2::XMLElement *p =
            test->InsertNewChildElement("properties")->InsertNewChildElement("property");
        p->SetAttribute("name", "instructions");
        p->SetAttribute("value", std::to_string(record.instructions).c_str());
    }
    if (failed) {
        // Without a failed step the last recorded step supplies the message, and without any steps
        // a fixed text does.
        const StepRecord *last = FailedStep(record);
        if (!last && !record.steps.empty()) last = &record.steps.back();
        std::string message = last ? last->message : "the script did not run";
        // The attribute holds just the first line, while the element's text keeps the whole
        // message. Without a line break, find gives npos and substr returns everything.
        std::string first = message.substr(0, message.find('\n'));
        tinyxml2::XMLElement *f =
            test->InsertNewChildElement(record.result == kScriptBad ? "error" : "failure");
        f->SetAttribute("type", FailureType(record.result));
        f->SetAttribute("message", first.c_str());
        f->SetText(message.c_str());
    }
    if (doc.SaveFile(path.c_str()) != tinyxml2::XML_SUCCESS)
        return "cannot write the JUnit file " + path;
    return {};
}

// Copies the test cases of the parts into one suite and counts them anew, instead of adding up the
// totals stored in the parts. It reads the first suite of each file, which matches the single
// suite that WriteJunit writes.
std::string MergeJunit(const std::string &path, const std::vector<std::string> &parts) {
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement *suites = doc.NewElement("testsuites");
    doc.InsertEndChild(suites);
    tinyxml2::XMLElement *suite = suites->InsertNewChildElement("testsuite");
    suite->SetAttribute("name", "dgsim");
    int tests = 0, failures = 0, errors = 0;
    double seconds = 0;
    for (const std::string &part : parts) {
        tinyxml2::XMLDocument one;
        // A file that does not load adds neither test cases nor counts.
        if (one.LoadFile(part.c_str()) != tinyxml2::XML_SUCCESS) continue;
        const tinyxml2::XMLElement *s = one.FirstChildElement("testsuites");
        s = s ? s->FirstChildElement("testsuite") : nullptr;
        for (const tinyxml2::XMLElement *t = s ? s->FirstChildElement("testcase") : nullptr; t;
             t = t->NextSiblingElement("testcase")) {
            // The clone is made for the target document because a node belongs to its own
            // document, and `one` is destroyed at the end of each pass.
            suite->InsertEndChild(t->DeepClone(&doc));
            ++tests;
            failures += t->FirstChildElement("failure") ? 1 : 0;
            errors += t->FirstChildElement("error") ? 1 : 0;
            // A missing time counts as 0. Parts of 1.500 and 2.250 seconds give "3.750" for the
            // suite.
            seconds += t->DoubleAttribute("time");
        }
    }
    // The totals are known only after the loop, so the attributes are set here, on an element that
    // is already in the document.
    suite->SetAttribute("tests", tests);
    suite->SetAttribute("failures", failures);
    suite->SetAttribute("errors", errors);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", seconds);
    suite->SetAttribute("time", buf);
    if (doc.SaveFile(path.c_str()) != tinyxml2::XML_SUCCESS)
        return "cannot write the JUnit file " + path;
    return {};
}

} // namespace sim
