#include "player/tables/frequency_table.h"

namespace player {

void build_frequency_table(FrequencyTable& table) {
    for (std::uint16_t period = frequency_table_first_period; period <= frequency_table_last_period; ++period)
        table[period] = frequency_for_period(period);
}

} // namespace player
