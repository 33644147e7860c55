#pragma once
// The SMC key cache: every key of the controller sorted into temperature keys with and without a
// readable name and the keys of each fan, with readable names from a table of name patterns; and
// dictionaries of current values read through SMCInterface.
#include "probes/smc_interface.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// What the cache holds, built from a plain list of key texts.
struct SmcKeyCache
{
    QHash<QString, QString> keyDescriptions;       // key -> readable name (matched keys)
    QSet<QString> unknownTemperatureKeys;          // "T" keys that matched no pattern
    QSet<QString> knownTemperatureKeys;            // "T" keys that matched a pattern
    QMap<QString, QStringList> fanDescriptions;    // fan digit ("0".."9") -> that fan's keys
};

class SMCSensors
{
public:
    SMCSensors();
    // A cache over a given reader (nullptr: no controller); for tests and benchmarks.
    explicit SMCSensors(std::unique_ptr<SMCInterface> smc);

    // The table of 50 patterns: '?' stands for one hexadecimal digit.
    static const QList<QPair<QString, QString>> &knownDescriptionTable();
    QHash<QString, QString> sKnownDescriptions() const;

    // -1 when the strings are not four characters or do not match; 256 for a match without a
    // wildcard; else the value of the (last) wildcard digit.
    static int c4StringMatchesPattern(const QByteArray &key, const QByteArray &pattern);
    static QString dictKeyFromInt(quint32 key) { return smcStringFromKey(key); }
    static quint32 keyFromString(const QString &key) { return smcKeyFromString(key); }

    // The cache of a set of keys, by the naming rules.
    static SmcKeyCache buildKeyCache(const QStringList &keys);
    // Rebuilds the cache from the controller's keys.
    void buildKeyCache();

    QString humanReadableNameForKey(const QString &key) const;
    QVariantMap temperatureValuesExtended(bool includeUnknown) const;
    QVariantMap fanValues() const;
    QVariantMap allValues() const;
    // The values of the keys the cache was built from, without asking the controller for its keys
    // again; the same as allValues() while the controller's keys stay as they were.
    QVariantMap cachedKeyValues() const;
    QVariantMap sensorValues() const;
    // Reads every key into the dictionary; false when any read reported an error.
    bool readSMCValues(const QStringList &keys, QVariantMap &into) const;

    const SmcKeyCache &cache() const { return m_cache; }
    const SMCInterface *smc() const { return m_smc.get(); }
    // Reads are no longer abandoned by the check the controller's reader was given (abandonWhen).
    void stopAbandonCheck()
    {
        if (m_smc)
            m_smc->abandonWhen({});
    }

private:
    QVariantMap valuesOf(const QList<quint32> &keys) const;

    std::unique_ptr<SMCInterface> m_smc;
    QList<quint32> m_keys; // the controller's keys, in its order, when the cache was built
    SmcKeyCache m_cache;
};
