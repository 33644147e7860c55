#pragma once
// For death tests in the "threadsafe" style, whose programs run the test again from its start: a
// folder the test makes and its death tests' programs find again through an environment variable,
// and the environment variables a test changes, given back as they were when it ends.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <string>

class DeathTestFolder
{
public:
    explicit DeathTestFolder(const char *variable) : m_variable(variable)
    {
        m_path = qEnvironmentVariable(variable);
        if (!m_path.isEmpty())
            return; // a death test's program: the test's folder
        m_made.emplace();
        if (m_made->isValid()) {
            m_path = m_made->path();
            qputenv(variable, m_path.toLocal8Bit());
        }
    }
    ~DeathTestFolder()
    {
        if (m_made)
            qunsetenv(m_variable);
    }
    DeathTestFolder(const DeathTestFolder &) = delete;
    DeathTestFolder &operator=(const DeathTestFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }

private:
    const char *m_variable;
    QString m_path;
    std::optional<QTemporaryDir> m_made;
};

class EnvironmentChanges
{
public:
    EnvironmentChanges() = default;
    EnvironmentChanges(const EnvironmentChanges &) = delete;
    EnvironmentChanges &operator=(const EnvironmentChanges &) = delete;
    ~EnvironmentChanges()
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }
    void set(const char *name, const QByteArray &value)
    {
        save(name);
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        save(name);
        qunsetenv(name);
    }

private:
    void save(const char *name)
    {
        m_saved.try_emplace(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    }
    std::map<std::string, std::optional<QByteArray>> m_saved;
};
