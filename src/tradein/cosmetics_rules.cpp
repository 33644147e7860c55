/*
 * Holds two fixed trade-in checklists and the rules over them. BrkCosmetics has fourteen numbered
 * defect toggles and builds a request body that carries one rank. TavloCosmetics has nine
 * questions with coded answers, each single-choice except one optional question. Its helpers find
 * an answer's question by scanning the static table in order, so they keep no state of their own.
 */
#include "tradein/cosmetics_rules.h"

#include <QJsonArray>

namespace BrkCosmetics {

const QList<Toggle> &toggles()
{
    // Codes run from "1" to "14" in list order; the static list is built on the first call and
    // lives for the whole run.
    static const QList<Toggle> list{
        {QStringLiteral("1"), QStringLiteral("边框破损")},   {QStringLiteral("2"), QStringLiteral("转轴破损")},
        {QStringLiteral("3"), QStringLiteral("螺丝异常")},   {QStringLiteral("4"), QStringLiteral("机壳凹坑")},
        {QStringLiteral("5"), QStringLiteral("机壳划痕")},   {QStringLiteral("6"), QStringLiteral("Logo破损")},
        {QStringLiteral("7"), QStringLiteral("按键破损")},   {QStringLiteral("8"), QStringLiteral("接口变形")},
        {QStringLiteral("9"), QStringLiteral("电池膨胀")},   {QStringLiteral("10"), QStringLiteral("屏幕键盘印")},
        {QStringLiteral("11"), QStringLiteral("屏划痕")},    {QStringLiteral("12"), QStringLiteral("屏裂")},
        {QStringLiteral("13"), QStringLiteral("屏气泡")},    {QStringLiteral("14"), QStringLiteral("涂层脱落")},
    };
    return list;
}

QJsonObject rankBody(const QString &examToken, const QString &serialNumber, const QString &rank, const QString &type)
{
    // The serial number goes under the IMEI key, and RANKS always holds exactly one entry, e.g.
    // rank "A" with type "1" gives RANKS [{RANK: A, TYPE: 1}].
    return QJsonObject{
        {QStringLiteral("EXAM_TOKEN"), examToken},
        {QStringLiteral("IMEI"), serialNumber},
        {QStringLiteral("RANKS"),
         QJsonArray{QJsonObject{{QStringLiteral("RANK"), rank}, {QStringLiteral("TYPE"), type}}}},
    };
}

} // namespace BrkCosmetics

namespace TavloCosmetics {

const QList<Question> &questions()
{
    // No answer code appears twice across the questions, so questionOf's first match is the only
    // one; the seventh question is the optional one, marked by its third field.
    static const QList<Question> list{
        {QStringLiteral("是否可以正常開關機?"),
         {{QStringLiteral("1000"), QStringLiteral("可正常開關機")}, {QStringLiteral("1001"), QStringLiteral("無法正常開關機")}}},
        {QStringLiteral("是否可提供充電器?"),
         {{QStringLiteral("1015"), QStringLiteral("可提供充電器且功能正常")},
          {QStringLiteral("1016"), QStringLiteral("電線破損/故障/無法提供")}}},
        {QStringLiteral("是否可提供原廠盒?"),
         {{QStringLiteral("1017"), QStringLiteral("可提供原廠盒")}, {QStringLiteral("1018"), QStringLiteral("無法提供原廠盒")}}},
        {QStringLiteral("是否已登出Apple ID?"),
         {{QStringLiteral("1019"), QStringLiteral("已登出Apple ID")}, {QStringLiteral("1020"), QStringLiteral("未登出Apple ID")}}},
        {QStringLiteral("請選擇外殼外觀情況:"),
         {{QStringLiteral("20"), QStringLiteral("無瑕疵")},
          {QStringLiteral("56"), QStringLiteral("輕微刮痕或掉漆")},
          {QStringLiteral("21"), QStringLiteral("明顯刮痕或掉漆")},
          {QStringLiteral("22"), QStringLiteral("機身破損/凹痕/裂痕")}}},
        {QStringLiteral("請選擇螢幕外觀情況:"),
         {{QStringLiteral("17"), QStringLiteral("無瑕疵")},
          {QStringLiteral("51"), QStringLiteral("輕微刮痕")},
          {QStringLiteral("18"), QStringLiteral("明顯刮痕")},
          {QStringLiteral("19"), QStringLiteral("機身破損/凹痕/裂痕")}}},
        {QStringLiteral("請選擇以下有故障的項目 (非必選):"),
         {{QStringLiteral("1032"), QStringLiteral("網路線插槽無法正常使用")},
          {QStringLiteral("1034"), QStringLiteral("光碟機無法正常使用")}},
         true},
        {QStringLiteral("記憶體:"),
         {{QStringLiteral("4"), QStringLiteral("4GB")},
          {QStringLiteral("8"), QStringLiteral("8GB")},
          {QStringLiteral("16"), QStringLiteral("16GB或以上")}}},
        {QStringLiteral("硬碟容量:"),
         {{QStringLiteral("128"), QStringLiteral("128GB")},
          {QStringLiteral("256"), QStringLiteral("256GB")},
          {QStringLiteral("512"), QStringLiteral("512GB")},
          {QStringLiteral("700"), QStringLiteral("700GB")},
          {QStringLiteral("1024"), QStringLiteral("1TB或以上")}}},
    };
    return list;
}

QStringList answerCodes()
{
    QStringList codes;
    // Codes come in question order, then answer order: 26 in all, starting 1000, 1001, 1015.
    for (const Question &q : questions())
        for (const Answer &a : q.answers)
            codes << a.code;
    return codes;
}

namespace {
const Question *questionOf(const QString &code)
{
    for (const Question &q : questions())
        for (const Answer &a : q.answers)
            if (a.code == code)
                return &q;
    return nullptr;
}
} // namespace

QStringList codesSwitchedOffBy(const QString &code)
{
    const Question *q = questionOf(code);
    QStringList others;
    // Unknown codes and answers of the optional question switch nothing off, which lets several
    // fault items be chosen together.
    if (!q || q->optional)
        return others;
    // Picking an answer of a single-choice question switches off its siblings: 56 switches off 20,
    // 21 and 22.
    for (const Answer &a : q->answers)
        if (a.code != code)
            others << a.code;
    return others;
}

bool warnsAboutAppleId(const QString &code)
{
    // 1020 is the second answer of the fourth question.
    return code == QLatin1String("1020");
}

int answerCount(const QStringList &chosenCodes)
{
    int count = 0;
    for (const QString &code : chosenCodes) {
        const Question *q = questionOf(code);
        // Only answers of single-choice questions count, and unknown codes are skipped; e.g. 1000,
        // 1032 and 17 give 2, and a code listed twice counts twice.
        if (q && !q->optional)
            ++count;
    }
    return count;
}

} // namespace TavloCosmetics
