#pragma once

#include <functional>
#include <string>

namespace skyreef {

class ByteFile;

/// Reads the lives byte, hands it over, then the rolls byte; a failed rolls
/// read leaves the lives already handed over.
void ReadLivesAndRolls(ByteFile& file, const std::function<void(int lives)>& onLives,
                       const std::function<void(int rolls)>& onRolls);

/// Writes the lives byte, then the rolls byte (each 0..255).
void WriteLivesAndRolls(ByteFile& file, int lives, int rolls);

/// One step down or up of a shown decimal value, held within 0..255.
std::string StepDown(const std::string& shown);
std::string StepUp(const std::string& shown);

} // namespace skyreef
