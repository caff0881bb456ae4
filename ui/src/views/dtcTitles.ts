// Titles of the generic (non-manufacturer) OBD-II trouble codes, in English and Albanian.
// The order is kept by the library page, which lists the table as it stands.
import type { Lang } from "../i18n";

export interface DtcTitleRow {
  code: string;
  en: string;
  sq: string;
}

export const DTC_TITLE_SOURCE = "SAE J2012 / ISO 15031-6 generic (P0/P2/U0/C0) code titles";

export const DTC_TITLES: readonly DtcTitleRow[] = [
  {
    code: "P0010",
    en: '"A" Camshaft Position Actuator Circuit (Bank 1)',
    sq: 'Qarku i aktuatorit "A" të pozicionit të boshtit me gunga (Banka 1)',
  },
  {
    code: "P0011",
    en: '"A" Camshaft Position – Timing Over-Advanced or System Performance (Bank 1)',
    sq: 'Pozicioni "A" i boshtit me gunga – koha tepër e avancuar ose performanca e sistemit (Banka 1)',
  },
  {
    code: "P0016",
    en: "Crankshaft Position – Camshaft Position Correlation (Bank 1 Sensor A)",
    sq: "Mospërputhje e pozicionit të boshtit me bërryla me pozicionin e boshtit me gunga (Banka 1 Sensori A)",
  },
  {
    code: "P0087",
    en: "Fuel Rail/System Pressure – Too Low",
    sq: "Presioni i rampës/sistemit të karburantit – shumë i ulët",
  },
  {
    code: "P0088",
    en: "Fuel Rail/System Pressure – Too High",
    sq: "Presioni i rampës/sistemit të karburantit – shumë i lartë",
  },
  {
    code: "P0100",
    en: 'Mass or Volume Air Flow "A" Circuit',
    sq: 'Qarku "A" i matësit të masës ose vëllimit të ajrit',
  },
  {
    code: "P0101",
    en: 'Mass or Volume Air Flow "A" Circuit Range/Performance',
    sq: 'Qarku "A" i matësit të masës ose vëllimit të ajrit – diapazoni/performanca',
  },
  {
    code: "P0102",
    en: 'Mass or Volume Air Flow "A" Circuit Low',
    sq: 'Qarku "A" i matësit të masës ose vëllimit të ajrit – sinjal i ulët',
  },
  {
    code: "P0103",
    en: 'Mass or Volume Air Flow "A" Circuit High',
    sq: 'Qarku "A" i matësit të masës ose vëllimit të ajrit – sinjal i lartë',
  },
  {
    code: "P0106",
    en: "Manifold Absolute Pressure/Barometric Pressure Circuit Range/Performance",
    sq: "Qarku i presionit absolut të kolektorit/presionit barometrik – diapazoni/performanca",
  },
  {
    code: "P0110",
    en: "Intake Air Temperature Sensor 1 Circuit (Bank 1)",
    sq: "Qarku i sensorit 1 të temperaturës së ajrit të thithjes (Banka 1)",
  },
  {
    code: "P0113",
    en: "Intake Air Temperature Sensor 1 Circuit High (Bank 1)",
    sq: "Qarku i sensorit 1 të temperaturës së ajrit të thithjes – sinjal i lartë (Banka 1)",
  },
  {
    code: "P0115",
    en: "Engine Coolant Temperature Circuit",
    sq: "Qarku i temperaturës së lëngut ftohës të motorit",
  },
  {
    code: "P0117",
    en: "Engine Coolant Temperature Circuit Low",
    sq: "Qarku i temperaturës së lëngut ftohës të motorit – sinjal i ulët",
  },
  {
    code: "P0118",
    en: "Engine Coolant Temperature Circuit High",
    sq: "Qarku i temperaturës së lëngut ftohës të motorit – sinjal i lartë",
  },
  {
    code: "P0121",
    en: 'Throttle/Pedal Position Sensor/Switch "A" Circuit Range/Performance',
    sq: 'Qarku i sensorit/çelësit "A" të pozicionit të fluturës së gazit/pedalit – diapazoni/performanca',
  },
  {
    code: "P0128",
    en: "Coolant Thermostat (Coolant Temperature Below Thermostat Regulating Temperature)",
    sq: "Termostati i lëngut ftohës (temperatura e lëngut ftohës nën temperaturën e rregullimit të termostatit)",
  },
  {
    code: "P0130",
    en: "O2 Sensor Circuit (Bank 1 Sensor 1)",
    sq: "Qarku i sensorit të oksigjenit (Banka 1 Sensori 1)",
  },
  {
    code: "P0133",
    en: "O2 Sensor Circuit Slow Response (Bank 1 Sensor 1)",
    sq: "Qarku i sensorit të oksigjenit – përgjigje e ngadaltë (Banka 1 Sensori 1)",
  },
  {
    code: "P0135",
    en: "O2 Sensor Heater Circuit (Bank 1 Sensor 1)",
    sq: "Qarku i ngrohësit të sensorit të oksigjenit (Banka 1 Sensori 1)",
  },
  {
    code: "P0141",
    en: "O2 Sensor Heater Circuit (Bank 1 Sensor 2)",
    sq: "Qarku i ngrohësit të sensorit të oksigjenit (Banka 1 Sensori 2)",
  },
  { code: "P0171", en: "System Too Lean (Bank 1)", sq: "Përzierja shumë e varfër (Banka 1)" },
  { code: "P0172", en: "System Too Rich (Bank 1)", sq: "Përzierja shumë e pasur (Banka 1)" },
  { code: "P0174", en: "System Too Lean (Bank 2)", sq: "Përzierja shumë e varfër (Banka 2)" },
  { code: "P0175", en: "System Too Rich (Bank 2)", sq: "Përzierja shumë e pasur (Banka 2)" },
  {
    code: "P0234",
    en: 'Turbocharger/Supercharger "A" Overboost Condition',
    sq: 'Turbokompresori/kompresori "A" – presion mbushjeje tepër i lartë',
  },
  {
    code: "P0299",
    en: 'Turbocharger/Supercharger "A" Underboost Condition',
    sq: 'Turbokompresori/kompresori "A" – presion mbushjeje i pamjaftueshëm',
  },
  {
    code: "P0300",
    en: "Random/Multiple Cylinder Misfire Detected",
    sq: "U zbulua mosndezje e rastësishme/në disa cilindra",
  },
  { code: "P0301", en: "Cylinder 1 Misfire Detected", sq: "U zbulua mosndezje në cilindrin 1" },
  { code: "P0302", en: "Cylinder 2 Misfire Detected", sq: "U zbulua mosndezje në cilindrin 2" },
  { code: "P0303", en: "Cylinder 3 Misfire Detected", sq: "U zbulua mosndezje në cilindrin 3" },
  { code: "P0304", en: "Cylinder 4 Misfire Detected", sq: "U zbulua mosndezje në cilindrin 4" },
  { code: "P0305", en: "Cylinder 5 Misfire Detected", sq: "U zbulua mosndezje në cilindrin 5" },
  { code: "P0306", en: "Cylinder 6 Misfire Detected", sq: "U zbulua mosndezje në cilindrin 6" },
  {
    code: "P0325",
    en: "Knock Sensor 1 Circuit (Bank 1 or Single Sensor)",
    sq: "Qarku i sensorit 1 të detonacionit (Banka 1 ose sensor i vetëm)",
  },
  {
    code: "P0335",
    en: 'Crankshaft Position Sensor "A" Circuit',
    sq: 'Qarku i sensorit "A" të pozicionit të boshtit me bërryla',
  },
  {
    code: "P0340",
    en: 'Camshaft Position Sensor "A" Circuit (Bank 1 or Single Sensor)',
    sq: 'Qarku i sensorit "A" të pozicionit të boshtit me gunga (Banka 1 ose sensor i vetëm)',
  },
  {
    code: "P0380",
    en: 'Glow Plug/Heater Circuit "A"',
    sq: 'Qarku "A" i kandeletave të ngrohjes/ngrohësit',
  },
  {
    code: "P0400",
    en: 'Exhaust Gas Recirculation "A" Flow',
    sq: 'Rrjedha "A" e riqarkullimit të gazrave të shkarkimit (EGR)',
  },
  {
    code: "P0401",
    en: 'Exhaust Gas Recirculation "A" Flow Insufficient Detected',
    sq: 'U zbulua rrjedhë e pamjaftueshme "A" e riqarkullimit të gazrave të shkarkimit (EGR)',
  },
  {
    code: "P0402",
    en: 'Exhaust Gas Recirculation "A" Flow Excessive Detected',
    sq: 'U zbulua rrjedhë e tepërt "A" e riqarkullimit të gazrave të shkarkimit (EGR)',
  },
  {
    code: "P0420",
    en: "Catalyst System Efficiency Below Threshold (Bank 1)",
    sq: "Efikasiteti i sistemit të katalizatorit nën kufirin e lejuar (Banka 1)",
  },
  {
    code: "P0430",
    en: "Catalyst System Efficiency Below Threshold (Bank 2)",
    sq: "Efikasiteti i sistemit të katalizatorit nën kufirin e lejuar (Banka 2)",
  },
  {
    code: "P0440",
    en: "Evaporative Emission System",
    sq: "Sistemi i kontrollit të avujve të karburantit (EVAP)",
  },
  {
    code: "P0442",
    en: "Evaporative Emission System Leak Detected (Small Leak)",
    sq: "Sistemi i kontrollit të avujve të karburantit (EVAP) – u zbulua rrjedhje (rrjedhje e vogël)",
  },
  {
    code: "P0455",
    en: "Evaporative Emission System Leak Detected (Large Leak)",
    sq: "Sistemi i kontrollit të avujve të karburantit (EVAP) – u zbulua rrjedhje (rrjedhje e madhe)",
  },
  { code: "P0500", en: 'Vehicle Speed Sensor "A"', sq: 'Sensori "A" i shpejtësisë së automjetit' },
  {
    code: "P0505",
    en: "Idle Air Control System",
    sq: "Sistemi i kontrollit të ajrit në xhiro minimale",
  },
  {
    code: "P0507",
    en: "Idle Air Control System RPM Higher Than Expected",
    sq: "Sistemi i kontrollit të ajrit në xhiro minimale – xhiro më të larta se sa pritej",
  },
  { code: "P0562", en: "System Voltage Low", sq: "Tensioni i sistemit i ulët" },
  { code: "P0563", en: "System Voltage High", sq: "Tensioni i sistemit i lartë" },
  { code: "P0600", en: "Serial Communication Link", sq: "Lidhja e komunikimit serial" },
  {
    code: "P0601",
    en: "Internal Control Module Memory Checksum Error",
    sq: "Njësia e kontrollit – gabim në shumën e kontrollit (checksum) të memories së brendshme",
  },
  {
    code: "P0603",
    en: "Internal Control Module Keep Alive Memory (KAM) Error",
    sq: "Njësia e kontrollit – gabim i memories së brendshme të mbajtur nën tension (KAM)",
  },
  {
    code: "P0605",
    en: "Internal Control Module Read Only Memory (ROM) Error",
    sq: "Njësia e kontrollit – gabim i memories së brendshme vetëm për lexim (ROM)",
  },
  {
    code: "P0700",
    en: "Transmission Control System (MIL Request)",
    sq: "Sistemi i kontrollit të kutisë së shpejtësive (kërkesë për ndezjen e llambës MIL)",
  },
  {
    code: "P2002",
    en: "Diesel Particulate Filter Efficiency Below Threshold (Bank 1)",
    sq: "Efikasiteti i filtrit të grimcave të naftës (DPF) nën kufirin e lejuar (Banka 1)",
  },
  {
    code: "U0100",
    en: 'Lost Communication With ECM/PCM "A"',
    sq: 'U humb komunikimi me njësinë e kontrollit të motorit ECM/PCM "A"',
  },
  {
    code: "U0101",
    en: "Lost Communication With TCM",
    sq: "U humb komunikimi me njësinë e kontrollit të kutisë së shpejtësive (TCM)",
  },
  {
    code: "U0121",
    en: "Lost Communication With Anti-Lock Brake System (ABS) Control Module",
    sq: "U humb komunikimi me njësinë e kontrollit të sistemit kundër bllokimit të frenave (ABS)",
  },
  {
    code: "U0155",
    en: "Lost Communication With Instrument Panel Cluster (IPC) Control Module",
    sq: "U humb komunikimi me njësinë e kontrollit të panelit të instrumenteve (IPC)",
  },
  {
    code: "C0035",
    en: "Left Front Wheel Speed Sensor Circuit",
    sq: "Qarku i sensorit të shpejtësisë së rrotës së përparme të majtë",
  },
];

const BY_CODE: ReadonlyMap<string, DtcTitleRow> = new Map(DTC_TITLES.map((row) => [row.code, row]));

export type DtcTitleLookup = { found: true; title: string } | { found: false; manufacturerSpecific: boolean };

/**
 * The generic title of a trouble code. Only the first five characters count, so a UDS display
 * text such as "P0171-00" finds P0171. A second character of 1 or 3 marks a manufacturer-specific
 * code, whose meaning the generic table cannot give even when the five characters are in it.
 */
export function lookupDtcTitle(code: string, lang: Lang | string): DtcTitleLookup {
  const key = code.slice(0, 5).toUpperCase();
  const manufacturerSpecific = key[1] === "1" || key[1] === "3";
  const row = manufacturerSpecific ? undefined : BY_CODE.get(key);
  if (!row) return { found: false, manufacturerSpecific };
  return { found: true, title: lang === "sq" ? row.sq : row.en };
}
