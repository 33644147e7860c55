#pragma once
// The two cosmetic questionnaires as data and rules: the fourteen damage toggles of the BRK page
// with the body of one grading entry, and the nine questions of the Tavlo page with their answer
// codes, the single-choice rule and the answer count. Plain functions.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace BrkCosmetics {

inline constexpr const char *kRankPath = "api/brisko/exam/rank/custom";

struct Toggle
{
    QString identifier; // "1" ... "14"
    QString title;      // the fixed text of the program
};
// The toggles in order, Q1 to Q14.
const QList<Toggle> &toggles();

// One grading entry: the exam token, the serial number and RANKS with one {RANK, TYPE}.
QJsonObject rankBody(const QString &examToken, const QString &serialNumber, const QString &rank, const QString &type);

} // namespace BrkCosmetics

namespace TavloCosmetics {

struct Answer
{
    QString code;  // the box's identifier
    QString title; // the fixed text of the program
};
struct Question
{
    QString title;
    QList<Answer> answers;
    bool optional = false; // allows every answer at once and does not count
};
// The nine questions in order (26 answers).
const QList<Question> &questions();
// Every answer code in table order.
QStringList answerCodes();

// The codes a box switches off when it is switched on (the other answers of its question; none
// for the optional question).
QStringList codesSwitchedOffBy(const QString &code);
// Whether switching the box on warns about the Apple ID still signed in.
bool warnsAboutAppleId(const QString &code);
// The answer count: chosen codes other than the optional question's.
int answerCount(const QStringList &chosenCodes);
// Send turns blue above 7 answers; the row is recorded passed from 8.
inline bool sendLooksReady(int count) { return count > 7; }
inline bool isComplete(int count) { return count >= 8; }

} // namespace TavloCosmetics
