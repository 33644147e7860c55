#pragma once
// A plain-HTTP stand-in of the product-name service on a free loopback port, for the device
// information tests. It answers "/sp/product" with the scripted body and keeps the "cc" values it
// was asked for. While it lives, TESSIV_PRODUCT_NAME_BASE points at it (restored afterwards).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class ProductNameServer
{
public:
    ProductNameServer();
    ~ProductNameServer();
    ProductNameServer(const ProductNameServer &) = delete;
    ProductNameServer &operator=(const ProductNameServer &) = delete;

    // The reply body and status of every following request.
    void setReply(const QByteArray &body, int status = 200);
    // Sends each following reply body one byte every `ms` milliseconds (0: all at once).
    void setDripMs(int ms);
    // The "cc" values received so far, in order, and for each request its body, or the announced
    // body length when the body itself was not read.
    QStringList queries() const;
    QList<QByteArray> requestBodies() const;
    QString baseUrl() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

// Points TESSIV_PRODUCT_NAME_BASE at a loopback port where nothing listens, for the life of the
// object.
class UnreachableProductNameService
{
public:
    UnreachableProductNameService();
    ~UnreachableProductNameService();

private:
    QByteArray m_previous;
    bool m_hadPrevious = false;
};
