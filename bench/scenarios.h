#pragma once
// One scenario of the benchmark, run in a process of its own so that its peak memory is its own:
// the real main window, offscreen, driven as a person would through its controls.

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace bench {

struct ScenarioOptions {
    QString name; // for example "pagefill:4000", "scan:100000"
    QString corpus; // the folder bench/make-corpus.sh made
    int runs = 5;
    QStringList files; // the pictures a "decode" scenario reads
};

// Every scenario this build can run.
QStringList scenarioNames();

// Runs one scenario in this process; the result holds "samples" (name -> list of numbers),
// "values" (name -> number or text) and, when it failed, "error".
QJsonObject runScenario(int& argc, char** argv, const ScenarioOptions& options);

} // namespace bench
