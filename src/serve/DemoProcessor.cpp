#include "serve/DemoProcessor.h"

#include <string>

namespace kelvo::serve {

DemoProcessor::DemoProcessor() : server_(sim_) {}

DemoProcessor::~DemoProcessor()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

bool DemoProcessor::Start(QString& port, QString& error)
{
    std::string why;
    if (!server_.Listen("127.0.0.1", 0, why)) {
        error = QString::fromStdString(why);
        return false;
    }
    port = QStringLiteral("tcp://127.0.0.1:%1").arg(server_.Port());
    thread_ = std::thread([this] { server_.Run([this] { return stop_.load(); }); });
    return true;
}

} // namespace kelvo::serve
