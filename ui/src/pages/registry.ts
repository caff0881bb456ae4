// The pages that exist, by id. The navigation offers a page only once it is registered here.
import type { ComponentType } from "react";
import type { PageId } from "../frame/pages";
import { CodingPage } from "./vag/CodingPage";
import { LongCodingPage } from "./vag/LongCodingPage";

export type PageComponent = ComponentType;

export const PAGES: Partial<Record<PageId, PageComponent>> = {
  coding: CodingPage,
  long_coding: LongCodingPage,
};
