// Reads an ADIF file with an ADIF reader of its own (adif-parser-ts) and prints what it read as JSON.
const { AdifParser } = require('adif-parser-ts');
const fs = require('fs');
process.stdout.write(JSON.stringify(AdifParser.parseAdi(fs.readFileSync(process.argv[2], 'utf8'))));
