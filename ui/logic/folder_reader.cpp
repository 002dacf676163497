#include "folder_reader.h"

#include <utility>

namespace tarvel {

FolderReader::FolderReader(std::function<void(const std::filesystem::path&)> read)
    : read_(std::move(read)), worker_([this](std::stop_token stop) { run(stop); }) {}

void FolderReader::request(const std::filesystem::path& folder) {
    {
        const std::scoped_lock lock(mutex_);
        waiting_ = folder;
    }
    wake_.notify_one();
}

void FolderReader::run(std::stop_token stop) {
    while (true) {
        std::filesystem::path folder;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return waiting_.has_value(); })) return;
            folder = std::move(*waiting_);
            waiting_.reset();
        }
        read_(folder);
    }
}

}  // namespace tarvel
