#include "photos_db_writer.h"

namespace phonesim {

std::string writePhotosDatabase(const std::filesystem::path&, const std::vector<MediaRecord>&, const DbOptions&,
                                const std::function<const std::string&(int)>&) {
    return {};
}

}  // namespace phonesim
